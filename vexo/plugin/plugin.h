// Plug-ins: named extensions registered before Run. A plug-in may bring a service, which page
// scripts then call as "plugin:<name>.<method>", and a set-up step.
#pragma once

#include <any>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vexo/base/error.h"

namespace vexo::plugin {

struct Plugin {
  std::string Name;
  std::any Service;                         // none: nothing for pages to call
  std::function<base::Result<>()> Setup;    // none: nothing to set up
};

// Binds a service for page scripts under a name that is not checked as an identifier (the page
// bridge installs it). Its errors begin "vexo: ".
using Binder = std::function<base::Result<>(const std::string& name, const std::any& service)>;

// Lower-case ASCII letters, digits and "-", beginning with a letter.
bool isPluginName(std::string_view name);

class Registry {
 public:
  // Without a binder, services are not bound: no page can call them.
  void SetBinder(Binder b);

  // Registers one plug-in; errors name it. A plug-in whose set-up failed stays used.
  base::Result<> use(const Plugin& p);
  // Registers each in order; an error is misuse and stops the program.
  void Use(const std::vector<Plugin>& plugins);
  bool Used(const std::string& name);

  // The error for a page script's call of a method that nothing bound.
  base::Error notBound(std::string_view method);

 private:
  std::mutex mu_;
  Binder binder_;
  std::set<std::string, std::less<>> used_;
};

// The process's plug-ins.
Registry& Process();
inline void Use(const std::vector<Plugin>& plugins) { Process().Use(plugins); }

}  // namespace vexo::plugin
