/*
 * Turns a page's suggested download name into one plain file name, and moves a staged file to the
 * first free name of that name's numbered series. plain_file_name filters characters, trims blanks
 * and leading dots, and shortens an over-long name with fit_utf8 while keeping an extension of at
 * most 16 characters. numbered_file_name inserts " (n)" before the extension that extension_start
 * finds. publish_without_replacing tries n from 0 up to 9999, asking the platform's files to move
 * without replacing, and moves on to the next number only when the target already exists.
 */
#include "framework/download_names.h"

#include <QString>
#include <cerrno>

#include "platform/files.h"

namespace veltrane::fw {

namespace {

// Room left for " (9999)" under the usual 255-byte limit of a file name.
constexpr qsizetype kMaxNameBytes = 240;
constexpr qsizetype kMaxExtensionChars = 16;
constexpr int kMaxNumber = 9999;

qsizetype extension_start(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot at index 0 does not start an extension, so ".bashrc" answers its own size and has none,
  // while "a.tar.gz" answers 5 and its extension is ".gz".
  return dot > 0 ? dot : name.size();
}

// Cuts `text` so that its UTF-8 form fits in `bytes`, never inside a character.
QString fit_utf8(const QString& text, qsizetype bytes) {
  QString out;
  qsizetype used = 0;
  for (qsizetype i = 0; i < text.size();) {
    // A surrogate pair is measured and copied whole, so the output never ends in half a character;
    // a lone high surrogate at the very end is taken by itself.
    const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString ch = text.mid(i, len);
    const qsizetype size = ch.toUtf8().size();
    // Stops at the first character that would overflow, so the result is the longest prefix that
    // fits.
    if (used + size > bytes) break;
    out += ch;
    used += size;
    i += len;
  }
  return out;
}

bool dropped(QChar c) {
  const QChar::Category k = c.category();
  return k == QChar::Other_Control || k == QChar::Other_Format || k == QChar::Separator_Line ||
         k == QChar::Separator_Paragraph;
}

}  // namespace

std::string plain_file_name(std::string_view suggested) {
  const QString in = QString::fromUtf8(suggested.data(), static_cast<qsizetype>(suggested.size()));
  QString name;
  for (QChar c : in) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\')) name += QLatin1Char('_');
    else if (!dropped(c)) name += c;
  }
  name = name.trimmed();
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  name = name.trimmed();
  if (name.isEmpty()) return "download";
  if (name.toUtf8().size() > kMaxNameBytes) {
    const qsizetype dot = extension_start(name);
    QString ext = name.mid(dot);
    // An extension of more than 16 characters is not kept apart; the whole name is then cut as one
    // base.
    if (ext.size() > kMaxExtensionChars) ext.clear();
    const QString base = (ext.isEmpty() ? name : name.left(dot)).trimmed();
    // Example: a 300-byte name ending in ".pdf" keeps ".pdf" (4 bytes), and its base is cut to at
    // most 236 bytes.
    name = fit_utf8(base, kMaxNameBytes - ext.toUtf8().size()).trimmed() + ext;
  }
  return name.toStdString();
}

std::string numbered_file_name(const std::string& name, int n) {
  if (n <= 0) return name;
  const QString q = QString::fromStdString(name);
  const qsizetype dot = extension_start(q);
  return (q.left(dot) + QStringLiteral(" (%1)").arg(n) + q.mid(dot)).toStdString();
}

Result<std::filesystem::path> publish_without_replacing(const std::filesystem::path& staged,
                                                        const std::filesystem::path& folder,
                                                        const std::string& name, platform::Files& files) {
  for (int n = 0; n <= kMaxNumber; ++n) {
    const std::filesystem::path target = folder / numbered_file_name(name, n);
    const int code = files.move_without_replacing(staged, target);
    if (code == 0) return target;
    // Any failure other than an existing target ends the series at once, and the error names the
    // target that was tried.
    if (code != EEXIST) return fail("could not name the file " + target.string() + ": " + platform::error_text(code));
  }
  return fail("every name for " + name + " is taken in " + folder.string());
}

}  // namespace veltrane::fw
