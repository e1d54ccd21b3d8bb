#include "platform/ui/program.h"

#include <QProcess>
#include <QStringList>

#include "platform/base/paths.h"

bool StartProgram(const std::string& path, const std::vector<std::string>& args) {
  const std::filesystem::path host = ResolvePath(path);
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  return QProcess::startDetached(QString::fromStdString(host.string()), list,
                                 QString::fromStdString(host.parent_path().string()));
}
