// Configuration sets and bound parameters.
#include <rtm/RTC.h>
#include <rtm/ConfigAdmin.h>

#include <cstring>

namespace RTC
{
  // Holds named configuration sets and hands the values of one set, as strings, to the bound
  // parameters. Activating a set or storing new values just marks a change; a later update()
  // without arguments writes the active set into the parameters. One recursive mutex covers the
  // sets, the active id and the flags, so that a locked method can call another. The copy methods
  // hand out values that no longer depend on that lock.
  ConfigAdmin::ConfigAdmin(coil::Properties& configsets)
    : m_configsets(configsets), m_activeId("default"), m_active(true), m_changed(false)
  {
  }

  ConfigAdmin::~ConfigAdmin()
  {
    // The bound parameters belong to this object, so each must have been made with new and must
    // not be deleted elsewhere.
    for (ConfigBase* param : m_params) { delete param; }
  }

  void ConfigAdmin::update()
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Both flags are needed. setConfigurationSetValues() sets m_changed but clears m_active, so
    // edited values wait until activateConfigurationSet() sets m_active again.
    if (m_changed && m_active)
      {
        update(m_activeId.c_str());
        m_changed = false;
      }
  }

  void ConfigAdmin::update(const char* config_set)
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (config_set == 0 || m_configsets.hasKey(config_set) == 0) { return; }
    coil::Properties& prop(m_configsets.getNode(config_set));
    for (ConfigBase* param : m_params)
      {
        // A parameter the set does not mention keeps its present value.
        if (prop.hasKey(param->name) != 0)
          {
            param->update(prop.getProperty(param->name).c_str());
          }
      }
  }

  void ConfigAdmin::update(const char* config_set, const char* config_param)
  {
    if (config_set == 0 || config_param == 0) { return; }
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (m_configsets.hasKey(config_set) == 0) { return; }
    coil::Properties& prop(m_configsets.getNode(config_set));
    if (prop.hasKey(config_param) == 0) { return; }
    for (ConfigBase* param : m_params)
      {
        if (std::strcmp(param->name, config_param) == 0)
          {
            param->update(prop.getProperty(config_param).c_str());
            // The first parameter of that name takes the value; the search stops there.
            return;
          }
      }
  }

  bool ConfigAdmin::isExist(const char* name)
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    for (ConfigBase* param : m_params)
      {
        if (std::strcmp(param->name, name) == 0) { return true; }
      }
    return false;
  }

  bool ConfigAdmin::isChanged()
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_changed;
  }

  const char* ConfigAdmin::getActiveId()
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_activeId.c_str();
  }

  bool ConfigAdmin::isActive()
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_active;
  }

  bool ConfigAdmin::haveConfig(const char* config_id)
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return config_id != 0 && m_configsets.hasKey(config_id) != 0;
  }

  const std::vector<coil::Properties*>& ConfigAdmin::getConfigurationSets()
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return m_configsets.getLeaf();
  }

  const coil::Properties& ConfigAdmin::getConfigurationSet(const char* config_id)
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    coil::Properties* p(config_id == 0 ? 0 : m_configsets.hasKey(config_id));
    // A null or unknown id yields the empty set, so callers get a valid reference either way.
    return p == 0 ? m_emptyconf : *p;
  }

  bool ConfigAdmin::setConfigurationSetValues(const coil::Properties& config_set)
  {
    const char* id(config_set.getName());
    if (id == 0 || *id == '\0') { return false; }
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_configsets.getNode(id) << config_set;
    m_changed = true;
    // Holds back update() until a set is activated, even when the set edited here is not the
    // active one.
    m_active = false;
    return true;
  }

  const coil::Properties& ConfigAdmin::getActiveConfigurationSet()
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return getConfigurationSet(m_activeId.c_str());
  }

  bool ConfigAdmin::activateConfigurationSet(const char* config_id)
  {
    // Ids that begin with an underscore are refused even if such a set exists.
    if (config_id == 0 || config_id[0] == '_') { return false; }
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (m_configsets.hasKey(config_id) == 0) { return false; }
    m_activeId = config_id;
    m_active = true;
    // Set even when this id was active already, so activating a set again rewrites its parameters
    // at the next update().
    m_changed = true;
    return true;
  }

  std::vector<coil::Properties> ConfigAdmin::copyConfigurationSets()
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    std::vector<coil::Properties> sets;
    // Copied while the lock is held, so the caller can read the result while other threads edit
    // the sets.
    for (const coil::Properties* set : m_configsets.getLeaf()) { sets.push_back(*set); }
    return sets;
  }

  bool ConfigAdmin::copyConfigurationSet(const char* config_id, coil::Properties& set)
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    coil::Properties* p(config_id == 0 ? 0 : m_configsets.hasKey(config_id));
    if (p == 0) { return false; }
    set = *p;
    return true;
  }

  bool ConfigAdmin::copyActiveConfigurationSet(coil::Properties& set)
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Fails, leaving set untouched, between setConfigurationSetValues() and the next activation.
    return m_active && copyConfigurationSet(m_activeId.c_str(), set);
  }
}
