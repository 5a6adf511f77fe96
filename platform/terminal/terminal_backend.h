#pragma once
// The console's display and keyboard on the real terminal (standard input and output).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/keys/key_decoder.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminal_session.h"

namespace ferrule::terminal {

class TerminalBackend final : public Backend {
  public:
    // Takes over the terminal. Throws TerminalRefused, with the terminal untouched, when it
    // cannot be used.
    TerminalBackend();
    // Hands the terminal back as it was found. What is still to be painted is not sent: the
    // screen is left or cleared at once.
    ~TerminalBackend() override;

    bool monochrome() const override { return session_.caps().depth == ColourDepth::none; }
    void present(const Frame& frame) override;
    bool takes_frame_now() const override;
    std::optional<BiosKey> next_key(int timeout_ms) override;
    void run_child(const std::function<pid_t()>& start) override;

  private:
    void release();
    void reclaim();
    void bring_output_up_to_date(bool waiting);
    std::optional<BiosKey> take_key();
    int wait_ms(std::int64_t deadline) const;
    bool shows(const Frame& frame) const;
    void flush();
    void flush_if_due();
    void repaint_all();
    void take_size();
    void handle_signals();
    void suspend();
    bool wait_for_input(int wait_ms);
    void read_input();

    TerminalSession session_;
    SignalHandlers signals_;
    keys::KeyDecoder decoder_;
    ScreenWriter writer_;
    TerminalSize size_;
    Frame frame_;
    bool have_frame_ = false;
    bool pending_ = false;  // frame_ not yet sent
    // Since reclaim the terminal shows what another program left there. The frame is painted
    // again once the program changes it or waits for a key, not on its way out.
    bool repaint_owed_ = false;
    bool notice_shown_ = false;
    std::int64_t last_flush_ms_ = -1'000'000;
    std::string out_;
};

}  // namespace ferrule::terminal
