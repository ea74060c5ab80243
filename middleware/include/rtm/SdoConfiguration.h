// -*- C++ -*-
// The SDO Configuration interface of a component: tools read its
// configuration sets and change and activate them (string values); device,
// service, organisation and parameter lists stay empty.
#ifndef RTC_SDOCONFIGURATION_H
#define RTC_SDOCONFIGURATION_H

#include <rtm/RTC.h>
#include <rtm/ConfigAdmin.h>

#include <mutex>

namespace SDOPackage
{
  class Configuration_impl
    : public virtual POA_SDOPackage::Configuration,
      public virtual PortableServer::RefCountServantBase
  {
  public:
    // Activates the servant in poa; configsets is the component's admin,
    // properties_mutex the lock of the properties tree the sets live in
    // (held while changing them, as other threads read the tree under it).
    Configuration_impl(PortableServer::POA_ptr poa, RTC::ConfigAdmin& configsets,
                       std::recursive_mutex& properties_mutex);
    virtual ~Configuration_impl();

    Configuration_ptr getObjRef();   // not duplicated
    void deactivate();

    virtual CORBA::Boolean set_device_profile(const DeviceProfile& dProfile);
    virtual CORBA::Boolean add_service_profile(const ServiceProfile& sProfile);
    virtual CORBA::Boolean add_organization(Organization_ptr organization_object);
    virtual CORBA::Boolean remove_service_profile(const char* id);
    virtual CORBA::Boolean remove_organization(const char* organization_id);
    virtual ParameterList* get_configuration_parameters();
    virtual NVList* get_configuration_parameter_values();
    virtual CORBA::Any* get_configuration_parameter_value(const char* name);
    virtual CORBA::Boolean set_configuration_parameter(const char* name,
                                                       const CORBA::Any& value);
    virtual ConfigurationSetList* get_configuration_sets();
    virtual ConfigurationSet* get_configuration_set(const char* config_id);
    virtual CORBA::Boolean set_configuration_set_values(const ConfigurationSet& configuration_set);
    virtual ConfigurationSet* get_active_configuration_set();
    virtual CORBA::Boolean add_configuration_set(const ConfigurationSet& configuration_set);
    virtual CORBA::Boolean remove_configuration_set(const char* config_id);
    virtual CORBA::Boolean activate_configuration_set(const char* config_id);

  private:
    RTC::ConfigAdmin& m_configsets;
    std::recursive_mutex& m_propertiesMutex;
    PortableServer::POA_var m_poa;
    PortableServer::ObjectId_var m_oid;
    Configuration_var m_objref;
    bool m_active;
  };
}

#endif // RTC_SDOCONFIGURATION_H
