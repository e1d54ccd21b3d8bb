/*
 * Reads files by their host path and carries path bytes through URLs and edit fields without loss.
 * The image readers take their bytes from ReadHostFile and so share its default size limit, while
 * DroppedFiles sends each URL through HostPathOfUrl and drops those that give no path.
 */
#include "platform/ui/host_files.h"

#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <fstream>
#include <system_error>

#include "platform/base/paths.h"
#include "platform/base/text.h"

bool ReadHostFile(const std::filesystem::path& file, QByteArray* out, qint64 maxBytes) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  // The size is checked before the buffer is allocated, so a huge file costs no memory. A file of
  // exactly maxBytes is still read.
  if (ec || static_cast<qint64>(size) > maxBytes) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  in.read(bytes.data(), bytes.size());
  // A file that shrank after its size was taken counts as unreadable, and *out is left as it was.
  if (in.gcount() != bytes.size()) return false;
  *out = std::move(bytes);
  return true;
}

QImage ReadImageFile(const std::filesystem::path& file, const char* format) {
  QByteArray bytes;
  if (!ReadHostFile(file, &bytes)) return {};
  return QImage::fromData(bytes, format);
}

QPixmap ReadPixmapFile(const std::filesystem::path& file, const char* format) {
  return QPixmap::fromImage(ReadImageFile(file, format));
}

QUrl UrlOfHostPath(const std::filesystem::path& file) {
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(file.string()).toPercentEncoding("/"));
}

std::filesystem::path HostPathOfUrl(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // The encoded path is ASCII; decoded, it is the name's bytes.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::vector<std::wstring> DroppedFiles(const QMimeData* data) {
  std::vector<std::wstring> out;
  if (!data) return out;
  for (const QUrl& url : data->urls())
    if (const std::filesystem::path p = HostPathOfUrl(url); !p.empty()) out.push_back(WideFromPath(p));
  return out;
}

namespace {
const char kPathProperty[] = "corvanePath";
const char kShownProperty[] = "corvanePathShown";
}  // namespace

void SetPathText(QLineEdit* edit, const std::wstring& path) {
  if (!edit) return;
  edit->setText(QString::fromStdWString(path));
  edit->setProperty(kPathProperty, QByteArray::fromStdString(WideToUtf8KeepingBytes(path)));
  // Read back from the field rather than taken from `path`, because a line edit may alter what it
  // is given, for instance cut it to its maximum length. PathText compares against this text to
  // detect an edit.
  edit->setProperty(kShownProperty, edit->text());
}

std::wstring PathText(const QLineEdit* edit) {
  if (!edit) return {};
  const QVariant path = edit->property(kPathProperty);
  if (path.isValid() && edit->text() == edit->property(kShownProperty).toString())
    return Utf8ToWideKeepingBytes(path.toByteArray().toStdString());
  return edit->text().toStdWString();
}
