// Printing a panel without a dialog.
#pragma once

#include <string>

namespace plat::ui {

// Prints the whole panel, also what lies outside the visible part of its
// window, as it stands (hidden controls are left out), scaled to fit one
// page turned like the panel. Texts print as text and shapes, graphs too,
// as lines. It goes to the default printer, or into a PDF file where the
// platform setting "PrintTarget" names one or where the system has no
// printer (then $HOME/<title>-<date>-<time>.pdf).
int print_panel(int panel);
// Where the last printout went: a printer name or a PDF file.
std::string last_print_target();
// The PDF file the last printout went into; empty when it went to a printer.
std::string last_print_file();

// Why the last printout failed.
enum class PrintFault {
  kNone,          // it did not fail
  kNoFolder,      // the PDF file's folder does not exist
  kNoPermission,  // the user may not write the PDF file there (or the disk is read-only)
  kIsFolder,      // the PDF file's name is a folder's
  kDiskFull,      // no room left on the PDF file's disk
  kNotWritten,    // the PDF file could not be written, for another reason
  kPrinter,       // the printer did not take it
};
PrintFault last_print_fault();

// Saves what the panel's window shows as an image file (PNG by the name).
int save_panel_image(int panel, const std::string& path);

}  // namespace plat::ui
