// Qt's own texts in the programs' language, from Qt's translation catalogues.
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>
#include <memory>
#include <string>

#include "platform/ui/internal.h"
#include "platform/ui/ui.h"

namespace plat::ui {

using namespace detail;

namespace {

std::unique_ptr<QTranslator>& loaded() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

// The catalogue's path for `language`: its own, that of its language alone,
// or the first of the same language in another country.
QString catalogue(const QString& folder, const QString& language) {
  const QDir dir(folder);
  const QString bare = language.section('_', 0, 0);
  for (const QString& name : {language, bare}) {
    const QString file = "qtbase_" + name + ".qm";
    if (dir.exists(file)) return dir.filePath(file);
  }
  const QStringList others = dir.entryList({"qtbase_" + bare + "_*.qm"}, QDir::Files, QDir::Name);
  return others.isEmpty() ? QString() : dir.filePath(others.front());
}

}  // namespace

int load_qt_translations(std::string_view language) {
  if (QCoreApplication::instance() == nullptr) return fail(kNotInitialised);
  auto& translator = loaded();
  if (translator) {
    QCoreApplication::removeTranslator(translator.get());
    translator.reset();
  }
  const QString code = QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size()));
  // A code names a file: letters and '_' only.
  for (const QChar ch : code) {
    if (!(ch.isLetter() && ch.unicode() < 0x80) && ch != '_') return fail(kInvalidValue, "language code");
  }
  if (code.section('_', 0, 0) == "en") return kOk;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QString file = code.isEmpty() ? QString() : catalogue(folder, code);
  auto next = std::make_unique<QTranslator>();
  if (file.isEmpty() || !next->load(file)) {
    return fail(kFileError, "no Qt catalogue for \"" + std::string(language) + "\" in " + ss(folder));
  }
  QCoreApplication::installTranslator(next.get());
  translator = std::move(next);
  return kOk;
}

}  // namespace plat::ui
