#include "platform/ui/print.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <cerrno>

#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/ui/internal.h"

namespace plat::ui {

namespace {
std::string g_last_target;
bool g_last_to_file = false;
PrintFault g_last_fault = PrintFault::kNone;

// Why a PDF file could not be made at `path`: the printer layer says only
// that it failed, so the place is looked at.
PrintFault file_fault(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PrintFault::kNoFolder;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return PrintFault::kIsFolder;
  if (::access(exists ? path.c_str() : folder.c_str(), W_OK) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    return PrintFault::kNoPermission;
  }
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail == 0) return PrintFault::kDiskFull;
  return PrintFault::kNotWritten;
}

int print_failed() {
  g_last_fault = g_last_to_file ? file_fault(g_last_target) : PrintFault::kPrinter;
  return detail::fail(kPrintFailed, g_last_target);
}

QString pdf_name(const detail::Panel& p) {
  QString title = detail::qs(p.title).trimmed();
  title.replace(QRegularExpression("[^A-Za-z0-9._-]+"), "_");
  if (title.isEmpty()) title = "panel";
  return QDir::homePath() + "/" + title + "-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") + ".pdf";
}

// What the client's visible widgets paint, at its full size, whatever part
// of the window is on screen. Rendered straight onto a printer, Qt would
// paint the tree into one bitmap of the page's full resolution; recorded
// first, texts stay text and shapes stay lines on the page.
QPicture record(QWidget* client) {
  QPicture picture;
  QPainter painter(&picture);
  const auto graphs = detail::graphs_as_drawing(client);
  client->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  painter.end();
  return picture;
}
}  // namespace

int print_panel(int panel) {
  detail::Panel* p = detail::find_panel(panel);
  if (p == nullptr || !p->widget) return detail::fail(kInvalidPanel);
  QWidget* client = p->widget->client();
  detail::redraw_graphs(panel);
  g_last_fault = PrintFault::kNone;

  std::string target;
  registry::read_string(kPlatformKey, "PrintTarget", target);
  QPrinter printer;
  const QPrinterInfo printer_info = QPrinterInfo::defaultPrinter();
  if (!target.empty() || printer_info.isNull()) {
    const QString file = target.empty() ? pdf_name(*p) : detail::qs(target);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    g_last_target = detail::ss(file);
    g_last_to_file = true;
  } else {
    printer.setPrinterName(printer_info.printerName());
    g_last_target = detail::ss(printer_info.printerName());
    g_last_to_file = false;
  }
  printer.setPageOrientation(client->width() > client->height() ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setDocName(detail::qs(p->title));

  const QPicture picture = record(client);
  // The page in the recording's units: a recording played on a device of
  // another resolution is scaled to keep its size in inches.
  printer.setResolution(picture.logicalDpiX());
  QPainter painter;
  if (!painter.begin(&printer)) return print_failed();
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const double scale = std::min(static_cast<double>(page.width()) / std::max(1, client->width()),
                                static_cast<double>(page.height()) / std::max(1, client->height()));
  painter.scale(scale, scale);
  painter.drawPicture(0, 0, picture);
  if (!painter.end()) return print_failed();
  return kOk;
}

std::string last_print_target() { return g_last_target; }

std::string last_print_file() { return g_last_to_file ? g_last_target : std::string(); }

PrintFault last_print_fault() { return g_last_fault; }

int save_panel_image(int panel, const std::string& path) {
  detail::Panel* p = detail::find_panel(panel);
  if (p == nullptr || !p->widget) return detail::fail(kInvalidPanel);
  QWidget* w = p->widget->window();
  detail::redraw_graphs(panel);
  if (!w->grab().save(detail::qs(path))) return detail::fail(kFileError, path);
  return kOk;
}

}  // namespace plat::ui
