/*
 * Registers plug-ins and words the error for a page script's call that nothing answers. A
 * registration passes name checks, then, under one lock, the duplicate check, the binding of its
 * service and the recording of its name; its set-up runs last. The recorded names are the shared
 * state, and notBound reads them to tell a missing plug-in from a missing method. The binder must
 * be set before a plug-in with a service is used, since services are not bound later.
 */
#include "vexo/plugin/plugin.h"

#include "vexo/base/format.h"

namespace vexo::plugin {

bool isPluginName(std::string_view name) {
  if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

void Registry::SetBinder(Binder b) {
  std::lock_guard lock(mu_);
  binder_ = std::move(b);
}

base::Result<> Registry::use(const Plugin& p) {
  if (!isPluginName(p.Name)) {
    return base::Fail(base::Errorf(
        "vexo: plugin name {} must be lowercase letters, digits and hyphens, starting with a "
        "letter",
        base::Quote(p.Name)));
  }
  if (p.Name == "vexo") {
    return base::Fail(base::Errorf("vexo: plugin name {} is reserved", base::Quote(p.Name)));
  }
  {
    // Check, binding and insertion share one lock, so two threads cannot both claim a name. The
    // binder runs while it is held and must not call back into this registry.
    std::lock_guard lock(mu_);
    if (used_.contains(p.Name)) {
      return base::Fail(base::Errorf("vexo: plugin {} is already used", p.Name));
    }
    if (p.Service.has_value() && binder_) {
      if (auto bound = binder_("plugin:" + p.Name, p.Service); !bound) {
        std::string_view text = bound.error().Message();
        if (text.starts_with("vexo: ")) text.remove_prefix(6);
        return base::Fail(
            base::WrapWhole(bound.error(), fmt::format("vexo: plugin {}: {}", p.Name, text)));
      }
    }
    used_.insert(p.Name);
  }
  // Runs after the lock is released, so a set-up may itself call Used or use.
  if (p.Setup) {
    if (auto set = p.Setup(); !set) {
      return base::Fail(base::Wrap(set.error(), "vexo: plugin {}", p.Name));
    }
  }
  return {};
}

void Registry::Use(const std::vector<Plugin>& plugins) {
  for (const auto& p : plugins) {
    if (auto r = use(p); !r) base::fatal(r.error().Message());
  }
}

bool Registry::Used(const std::string& name) {
  std::lock_guard lock(mu_);
  return used_.contains(name);
}

base::Error Registry::notBound(std::string_view method) {
  if (method.starts_with("plugin:")) {
    std::string_view name = method.substr(7);
    // "plugin:updater.Check" gives "updater"; without a dot, find returns npos and the whole rest
    // is the name.
    name = name.substr(0, name.find('.'));
    bool used;
    {
      std::lock_guard lock(mu_);
      used = used_.contains(name);
    }
    if (!used) {
      return base::Errorf("the {} plugin is not used: call vexo.Use with it before App.Run", name);
    }
  }
  return base::Errorf("method {} is not bound", method);
}

Registry& Process() {
  static Registry r;
  return r;
}

}  // namespace vexo::plugin
