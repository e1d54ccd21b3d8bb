// Files Qt reads for the program, named by host path (platform/base/paths.h).
// Qt names a file by text and makes UTF-8 bytes of it, which misses a folder
// whose name holds other bytes (a program folder named on an older system):
// these read the bytes themselves and hand Qt the content.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>

#include <filesystem>
#include <string>
#include <vector>

class QLineEdit;
class QMimeData;
class QUrl;

// The file's bytes; false when it cannot be read or is larger than maxBytes.
bool ReadHostFile(const std::filesystem::path& file, QByteArray* out, qint64 maxBytes = qint64{64} << 20);
// The picture in a file; a null image when it cannot be read or decoded.
QImage ReadImageFile(const std::filesystem::path& file, const char* format = nullptr);
QPixmap ReadPixmapFile(const std::filesystem::path& file, const char* format = nullptr);

// A local file's URL with every byte of its path (percent-encoded), and the
// host path a local file URL names, from its encoded bytes (a file
// manager encodes every byte of a name); empty for another URL.
QUrl UrlOfHostPath(const std::filesystem::path& file);
std::filesystem::path HostPathOfUrl(const QUrl& url);
// The local files dropped, as the program's wide texts (WideFromPath).
std::vector<std::wstring> DroppedFiles(const QMimeData* data);

// A folder shown in a field the user may edit: SetPathText shows it; while
// the field still shows it, PathText gives it back whole (its text would
// have lost a byte that is not UTF-8), and what the user typed once it was
// changed.
void SetPathText(QLineEdit* edit, const std::wstring& path);
std::wstring PathText(const QLineEdit* edit);
