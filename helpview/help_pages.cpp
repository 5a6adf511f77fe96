/*
 * Writes each help page as fixed text through the console, from top to bottom of the current text
 * window. Nine pages begin with start_page and then send their body line by line; the Applets page
 * calls write_title and start_body itself. HelpState is only read, for arrow_mark, which has to be
 * filled in before a page is shown. Window, colours and cursor live in the console, so the calls
 * within a page depend on their order.
 */
#include "helpview/help_pages.h"

#include <string>
#include <string_view>

#include "platform/console.h"

// The texts are code page 437 bytes: \x10 ►, \x11 ◄, \x18 ↑, \x19 ↓, \xFE ■.

namespace ferrule::helpview {

namespace {

// The blanks take the colours in force before the call, because clear_screen runs ahead of
// set_colors: a background other than blue would fill the page area around the text. Positions
// count from the window's corner, so with a window starting at row 5, column 4, (1, 3) is screen
// row 5, column 6.
void write_title(const std::string& title) {
    clear_screen();
    set_colors(14, 1);
    locate(1, 3);
    write_text(title);
}

// Only the foreground is given, so the blue background from write_title stays.
void start_body() {
    set_colors(15);
    locate(3, 1);
}

// The common start of a page: the title line, then the body position.
void start_page(const std::string& title) {
    write_title(title);
    // The Applets page goes without this line end and still starts its body on row 3, as
    // start_body sets the position outright.
    end_line();
    start_body();
}

// Keep a line below the window's 72 columns. A text of exactly 72 fills the row and moves the
// cursor down by itself, so end_line then leaves an empty row; a longer one runs on into the next
// row.
void write_line(std::string_view text) {
    write_text(text);
    end_line();
}

}  // namespace

// The page fits the help area only without two of its empty rows and its last line end:
// with them it would be two rows longer and scroll its own title away.
void show_general_page(const HelpState& state) {
    start_page("F1 " + state.arrow_mark + " General:");
    write_line("  To select:");
    write_line("   Use the Letter, \x18 \x19, PgUp, PgDn, Home, and End action keys.");
    write_line("  Hi-lite bar at:");
    write_line("   \x10 * \x11 = [Enter] select working directory.");
    write_line("   \x10 A \x11 = [Enter] select directory A:\\");
    write_line("   \x10 C \x11 = [Enter] select directory C:\\");
    write_line("   \x10 DIR = [Enter] select sub-directory.");
    // Three writes share one row: 12 + 2 + 48 = 62 of 72 columns. The console moves a piece that
    // no longer fits to the next row whole, so longer wording would split the line here.
    write_text("   FileName ");
    write_text(state.arrow_mark);
    write_line(" Press F2..F9 to run, find, profile, find dupes,");
    write_line("   move, or delete file.");
    end_line();
    // A hex escape takes in every hex digit after it, so the space after \xFE also keeps a
    // following letter A to F out of the escape.
    write_line("  \xFE To SEARCH for a file or sub-directory, press first letter");
    write_line("    of filename. Hi-lite bar then moves to first file beginning");
    write_line("    with that letter. Continue to press letter key until file is");
    write_line("    found or select another directory to search.");
    write_line("  \xFE Press [SPACEBAR] or [ENTER] to move to \x10 * \x11 from file list.");
    // The body's sixteenth row, starting from row 3, is row 18, the last of the window.
    write_text("    < See also, F5 Find >");
}

void show_run_page(const HelpState& state) {
    start_page("F2 " + state.arrow_mark + " Run:");
    write_line("  \xFE To RUN a program, move Hi-Lite bar to filename. Press F2.");
    write_line("    Use Associate File to pass an argument.");
    write_line("    Ex: Filename  > XCOPY.EXE");
    write_line("        Associate > A:\\*.* B:");
    write_line("        [Enter]");
    write_line("        { Copies all files on the A drive to B drive }");
}

void show_dos_page(const HelpState& state) {
    start_page("F3 " + state.arrow_mark + " Dos:");
    write_line("   Press F3 to execute a DOS command or exit to DOS.");
    write_line("   Use the \x18 \x19 keys to select option.");
}

void show_view_page(const HelpState& state) {
    start_page("F4 " + state.arrow_mark + " View:");
    write_line("  \xFE To VIEW a file, move Hi-Lite bar to select file, then press F4.");
}

void show_find_page(const HelpState& state) {
    start_page("F5 " + state.arrow_mark + " Find:");
    write_line("   Press F5, enter filename.ext[??*.*] at prompt and Ferrule will");
    write_line("   search the disk for you. If the FIRST occurance of the filename");
    write_line("   is found, Ferrule will change to that directory and Hi-Lite the");
    write_line("   filename. Filename is now the selected file.");
}

void show_profile_page(const HelpState& state) {
    start_page("F6 " + state.arrow_mark + " Profile:");
    write_line("   Move Hi-Lite bar to select file.  Press F6 to view file's");
    write_line("   attribute, size, date/time stamp; Directory information, disk");
    write_line("   size and free disk space.");
}

void show_dupes_page(const HelpState& state) {
    start_page("F7 " + state.arrow_mark + " Dupes:");
    write_line("   To locate duplicate files on the current drive, move Hi-Lite");
    write_line("   bar to select file, press F7.  If any duplicate files are found,");
    write_line("   you will be asked whether or not to delete duplicate file.");
    write_line("   Press Y to delete file or N to skip file and continue searching.");
}

void show_move_page(const HelpState& state) {
    start_page("F8 " + state.arrow_mark + " Move:");
    write_line("   To move a file to a new location, move Hi-Lite bar to select");
    write_line("   file, press F8.   Use the \x18 \x19 keys to select whether to move or");
    write_line("   copy the file. [ Enter ]  At the prompt, type in new location's");
    write_line("   path. [ i.e., \\DIRECTORY\\SUB-DIRECTORY\\NEW-SUBDIRECTORY ] [ Enter ]");
    write_line("         [ A:\\ ] [ Enter ]");
}

void show_del_page(const HelpState& state) {
    start_page("F9 " + state.arrow_mark + " Del:");
    write_line("   To delete a file, move Hi-Lite bar to select file, press F9.");
    write_line("   Press Y to delete the file or N to cancel.");
}

void show_applets_page(const HelpState& state) {
    write_title("Applets:");
    start_body();
    // The joined string is a temporary that lives until write_line returns, long enough for the
    // view passed to it.
    write_line("  \xFE Perpetual calendar " + state.arrow_mark + " press Alt + C");
    write_line("  *");
    write_line("  *");
    write_line("  *");
    end_line();
    set_colors(14);
    write_line("    Press any key to exit Help.");
    set_colors(15);
}

}  // namespace ferrule::helpview
