// Pictures and tables.
#include <QByteArray>
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/text_file.h"
#include "platform/ui/internal.h"

namespace plat::ui {

using namespace detail;

// Reads a regular file of at most max_bytes through read_regular_file and copies it into `bytes`.
// On failure, `why` holds that call's reason and `bytes` is left as it was.
bool detail::read_ui_file(const std::string& path, std::int64_t max_bytes, QByteArray& bytes, std::string& why) {
  std::string data;
  if (!plat::detail::read_regular_file(path, static_cast<std::size_t>(max_bytes), data, why)) return false;
  bytes = QByteArray(data.data(), static_cast<qsizetype>(data.size()));
  return true;
}

// The control must be a picture control backed by a QLabel. The file's format is judged from its
// bytes, not its name.
int display_image_file(int panel, int control, const std::string& file) {
  int err = kOk;
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return err;
  auto* picture = qobject_cast<QLabel*>(c->widget);
  if (picture == nullptr || c->kind != CtrlKind::kPicture) return fail(kInvalidAttribute);
  QByteArray bytes;
  std::string why;
  if (!read_ui_file(file, kMaxPictureFileBytes, bytes, why)) return fail(kFileError, file + ": " + why);
  QPixmap image;
  if (!image.loadFromData(bytes)) return fail(kFileError, file + ": not a picture that can be read");
  // Scaled to the label's current size, keeping the aspect ratio, so a 400x200 image in a 100x100
  // label shows at 100x50. The label itself is not resized.
  picture->setPixmap(image.scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return kOk;
}

namespace {

// Returns null both when the control is not found, with ctrl_or_error's error, and when it is not
// a table, with kInvalidAttribute.
QTableWidget* table_or_error(int panel, int control, int& err) {
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return nullptr;
  auto* t = qobject_cast<QTableWidget*>(c->widget);
  if (t == nullptr) err = fail(kInvalidAttribute, "not a table");
  return t;
}

// Whether a table of `rows` x `columns` stays within the limits; sets the
// error that names the limit otherwise.
bool table_fits(std::int64_t rows, std::int64_t columns, int& err) {
  // Rows are checked first, then columns, then cells, and only the first limit passed is reported.
  // The product is taken in 64 bits, so two large int counts cannot overflow.
  if (rows > kMaxTableRows) {
    err = fail(kInvalidValue,
               std::to_string(rows) + " rows, more than a table may have (" + std::to_string(kMaxTableRows) + ")");
  } else if (columns > kMaxTableColumns) {
    err = fail(kInvalidValue, std::to_string(columns) + " columns, more than a table may have (" +
                                  std::to_string(kMaxTableColumns) + ")");
  } else if (rows * columns > kMaxTableCells) {
    err = fail(kInvalidValue, std::to_string(rows * columns) + " cells, more than a table may have (" +
                                  std::to_string(kMaxTableCells) + ")");
  } else {
    return true;
  }
  return false;
}

}  // namespace

// Rows and columns go in and out in one step each: one at a time, every
// step moves the model's whole cell list along.
int insert_table_rows(int panel, int control, int index, int count) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  // An index of -1, like an index equal to the row count, appends at the end. A count of 0 passes
  // the checks and changes nothing.
  if (index < -1 || index > t->rowCount() || count < 0) return fail(kInvalidIndex);
  // The new row count is summed in 64 bits, so rowCount() + count cannot overflow int before the
  // limit test.
  if (!table_fits(std::int64_t {t->rowCount()} + count, t->columnCount(), err)) return err;
  if (count > 0) t->model()->insertRows(index == -1 ? t->rowCount() : index, count);
  return kOk;
}

int insert_table_columns(int panel, int control, int index, int count) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  if (index < -1 || index > t->columnCount() || count < 0) return fail(kInvalidIndex);
  if (!table_fits(t->rowCount(), std::int64_t {t->columnCount()} + count, err)) return err;
  if (count > 0) t->model()->insertColumns(index == -1 ? t->columnCount() : index, count);
  return kOk;
}

int delete_table_rows(int panel, int control, int index, int count) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  if (index < 0 || index > t->rowCount()) return fail(kInvalidIndex);
  // A negative count deletes through the last row, and a count past the end is cut short. With 10
  // rows and index 7, both count 5 and count -1 remove rows 7 to 9. An index equal to the row
  // count removes nothing.
  const int n = count < 0 ? t->rowCount() - index : std::min(t->rowCount() - index, count);
  if (n > 0) t->model()->removeRows(index, n);
  return kOk;
}

int delete_table_columns(int panel, int control, int index, int count) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  if (index < 0 || index > t->columnCount()) return fail(kInvalidIndex);
  // Columns follow the same rules as rows.
  const int n = count < 0 ? t->columnCount() - index : std::min(t->columnCount() - index, count);
  if (n > 0) t->model()->removeColumns(index, n);
  return kOk;
}

int set_table_cell(int panel, int control, int row, int column, std::string_view text) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  if (row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount()) return fail(kInvalidIndex);
  // The table's signals are blocked while the cell is set, so setting it from code emits no
  // cell-change signals. The table takes the new item and deletes the cell's old one.
  const QSignalBlocker quiet(t);
  t->setItem(row, column, new QTableWidgetItem(qs(text)));
  return kOk;
}

int get_table_cell(int panel, int control, int row, int column, std::string& text) {
  int err = kOk;
  QTableWidget* t = table_or_error(panel, control, err);
  if (t == nullptr) return err;
  if (row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount()) return fail(kInvalidIndex);
  // A cell that was never set has no item and reads as an empty string.
  const QTableWidgetItem* item = t->item(row, column);
  text = item != nullptr ? ss(item->text()) : std::string();
  return kOk;
}

}  // namespace plat::ui
