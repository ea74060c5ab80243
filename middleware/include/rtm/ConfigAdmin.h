// -*- C++ -*-
// Configuration sets of a component: the "conf" subtree of its properties,
// and the variables bound to parameter names.
#ifndef RTC_CONFIGADMIN_H
#define RTC_CONFIGADMIN_H

#include <coil/Properties.h>
#include <coil/stringutil.h>

#include <mutex>
#include <string>
#include <vector>

namespace RTC
{
  struct ConfigBase
  {
    // name and def_val are kept as given, not copied.
    ConfigBase(const char* name_, const char* def_val)
      : name(name_), default_value(def_val) {}
    virtual ~ConfigBase() {}
    // Converts val into the variable; on failure the variable is reset to
    // the converted default and false is returned.
    virtual bool update(const char* val) = 0;
    const char* name;
    const char* default_value;
  };

  template <typename VarType,
            typename TransFunc = bool (*)(VarType&, const char*)>
  class Config : public ConfigBase
  {
  public:
    Config(const char* name, VarType& var, const char* def_val,
           TransFunc trans = coil::stringTo)
      : ConfigBase(name, def_val), m_var(var), m_trans(trans) {}
    virtual ~Config() {}
    virtual bool update(const char* val)
    {
      if ((*m_trans)(m_var, val)) { return true; }
      (*m_trans)(m_var, default_value);
      return false;
    }

  protected:
    VarType& m_var;
    TransFunc m_trans;
  };

  // Contexts apply sets on their threads while tools change them through
  // the SDO interface on ORB threads: every member takes the admin's lock.
  class ConfigAdmin
  {
  public:
    // configsets: the component's "conf" node, used by reference.
    ConfigAdmin(coil::Properties& configsets);
    ~ConfigAdmin();

    // Rejects NULL name or default, a name already bound, or a default that
    // trans cannot convert; otherwise sets var from def_val at once.
    template <typename VarType>
    bool bindParameter(const char* param_name, VarType& var, const char* def_val,
                       bool (*trans)(VarType&, const char*) = coil::stringTo)
    {
      if (param_name == 0 || def_val == 0) { return false; }
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      if (isExist(param_name)) { return false; }
      if (!(*trans)(var, def_val)) { return false; }
      m_params.push_back(new Config<VarType>(param_name, var, def_val, trans));
      return true;
    }

    // Applies the active set if it was changed or activated since the last
    // application.
    void update();
    // Applies the parameters of config_set that are bound; nothing if the
    // set does not exist.
    void update(const char* config_set);
    void update(const char* config_set, const char* config_param);

    bool isExist(const char* name);
    bool isChanged();
    const char* getActiveId();
    bool haveConfig(const char* config_id);
    bool isActive();
    const std::vector<coil::Properties*>& getConfigurationSets();
    // An empty set if config_id does not exist.
    const coil::Properties& getConfigurationSet(const char* config_id);
    // Writes the values of config_set (named by its root) into the set of
    // that name, which is made if it does not exist; false for an empty name.
    bool setConfigurationSetValues(const coil::Properties& config_set);
    const coil::Properties& getActiveConfigurationSet();
    // Refuses ids starting with '_' and unknown ids.
    bool activateConfigurationSet(const char* config_id);

    // Copies (each named by its set id) for the SDO interface, which must
    // not hold references into the tree while other threads change it.
    std::vector<coil::Properties> copyConfigurationSets();
    // False if config_id does not exist.
    bool copyConfigurationSet(const char* config_id, coil::Properties& set);
    // False while no set is active (values changed, not yet activated).
    bool copyActiveConfigurationSet(coil::Properties& set);

  private:
    ConfigAdmin(const ConfigAdmin&);
    ConfigAdmin& operator=(const ConfigAdmin&);

    coil::Properties& m_configsets;
    coil::Properties m_emptyconf;
    std::vector<ConfigBase*> m_params;
    std::string m_activeId;
    bool m_active;
    bool m_changed;
    std::recursive_mutex m_mutex;
  };
}

#endif // RTC_CONFIGADMIN_H
