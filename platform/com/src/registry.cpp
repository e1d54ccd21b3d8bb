/*
 * Keeps class and filter records in two vectors behind one mutex. Registration searches by class
 * id and overwrites a match or appends, so each id has at most one record per vector. Lookups copy
 * records out under the lock, so callers never hold a pointer into the table.
 */
#include "platform/com/registry.h"

#include <algorithm>
#include <mutex>

namespace {
struct Table {
  std::mutex m;
  std::vector<RegClass> classes;
  std::vector<RegFilter> filters;
};
Table& table() {
  // Built on first use, so registration from another file's static initializer finds it ready.
  static Table t;
  return t;
}
}  // namespace

namespace ComRegistry {

static void PutClass(RegClass c) {
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.m);
  for (auto& e : t.classes) {
    if (e.clsid == c.clsid) {
      e = std::move(c);
      return;
    }
  }
  t.classes.push_back(std::move(c));
}

void RegisterBuiltinClass(REFCLSID clsid, const std::wstring& name, BuiltinCreateFn create) {
  RegClass c;
  c.clsid = clsid;
  c.name = name;
  // modulePath stays empty here, just as create stays null for module classes; CoCreateInstance
  // picks its path by testing create.
  c.create = create;
  c.threadingModel = "Both";
  PutClass(std::move(c));
}

void RegisterModuleClass(REFCLSID clsid, const std::wstring& name, const std::string& modulePath,
                         const std::string& threadingModel) {
  RegClass c;
  c.clsid = clsid;
  c.name = name;
  c.modulePath = modulePath;
  c.threadingModel = threadingModel;
  PutClass(std::move(c));
}

void UnregisterClass(REFCLSID clsid) {
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.m);
  std::erase_if(t.classes, [&](const RegClass& c) { return c.clsid == clsid; });
}

bool FindClass(REFCLSID clsid, RegClass* out) {
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.m);
  for (auto& c : t.classes) {
    if (c.clsid == clsid) {
      // A null out turns the call into a plain existence test.
      if (out) *out = c;
      return true;
    }
  }
  return false;
}

void RegisterFilter(const RegFilter& filter) {
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.m);
  for (auto& f : t.filters) {
    if (f.clsid == filter.clsid) {
      // Overwriting in place keeps the filter's original position, which decides its rank among
      // equal merits.
      f = filter;
      return;
    }
  }
  t.filters.push_back(filter);
}

void UnregisterFilter(REFCLSID clsid) {
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.m);
  std::erase_if(t.filters, [&](const RegFilter& f) { return f.clsid == clsid; });
}

bool FindFilter(REFCLSID clsid, RegFilter* out) {
  auto& t = table();
  std::lock_guard<std::mutex> lock(t.m);
  for (auto& f : t.filters) {
    if (f.clsid == clsid) {
      if (out) *out = f;
      return true;
    }
  }
  return false;
}

std::vector<RegFilter> FiltersByMerit() {
  std::vector<RegFilter> v;
  {
    auto& t = table();
    std::lock_guard<std::mutex> lock(t.m);
    v = t.filters;
  }
  // Sorts the copy after the lock is gone. Merits 0x600000 (A), 0x800000 (B), 0x600000 (C) come
  // out as B, A, C.
  std::stable_sort(v.begin(), v.end(), [](const RegFilter& a, const RegFilter& b) { return a.merit > b.merit; });
  return v;
}

}  // namespace ComRegistry
