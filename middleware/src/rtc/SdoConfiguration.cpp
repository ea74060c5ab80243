// SDO Configuration servant: nothing to configure through it, so every list
// is empty, look-ups fail with InvalidParameter and changes are refused.
#include <rtm/SdoConfiguration.h>

namespace SDOPackage
{
  Configuration_impl::Configuration_impl(PortableServer::POA_ptr poa)
    : m_poa(PortableServer::POA::_duplicate(poa)), m_active(false)
  {
    m_oid = m_poa->activate_object(this);
    m_active = true;
    CORBA::Object_var obj = m_poa->id_to_reference(m_oid.in());
    m_objref = ::SDOPackage::Configuration::_narrow(obj.in());
  }

  Configuration_impl::~Configuration_impl()
  {
    deactivate();
  }

  Configuration_ptr Configuration_impl::getObjRef()
  {
    return m_objref.in();
  }

  void Configuration_impl::deactivate()
  {
    if (!m_active) { return; }
    m_active = false;
    try
      {
        m_poa->deactivate_object(m_oid.in());
      }
    catch (...)
      {
        // POA already destroyed by the manager's shutdown.
      }
  }

  CORBA::Boolean Configuration_impl::set_device_profile(const DeviceProfile&)
  {
    return false;
  }

  CORBA::Boolean Configuration_impl::add_service_profile(const ServiceProfile&)
  {
    return false;
  }

  CORBA::Boolean Configuration_impl::add_organization(Organization_ptr)
  {
    return false;
  }

  CORBA::Boolean Configuration_impl::remove_service_profile(const char*)
  {
    return false;
  }

  CORBA::Boolean Configuration_impl::remove_organization(const char*)
  {
    return false;
  }

  ParameterList* Configuration_impl::get_configuration_parameters()
  {
    return new ParameterList();
  }

  NVList* Configuration_impl::get_configuration_parameter_values()
  {
    return new NVList();
  }

  CORBA::Any* Configuration_impl::get_configuration_parameter_value(const char*)
  {
    throw InvalidParameter("No such parameter.");
  }

  CORBA::Boolean Configuration_impl::set_configuration_parameter(const char*,
                                                                 const CORBA::Any&)
  {
    return false;
  }

  ConfigurationSetList* Configuration_impl::get_configuration_sets()
  {
    return new ConfigurationSetList();
  }

  ConfigurationSet* Configuration_impl::get_configuration_set(const char*)
  {
    throw NotAvailable("No such configuration set.");
  }

  CORBA::Boolean Configuration_impl::set_configuration_set_values(const ConfigurationSet&)
  {
    return false;
  }

  ConfigurationSet* Configuration_impl::get_active_configuration_set()
  {
    throw NotAvailable("No active configuration set.");
  }

  CORBA::Boolean Configuration_impl::add_configuration_set(const ConfigurationSet&)
  {
    return false;
  }

  CORBA::Boolean Configuration_impl::remove_configuration_set(const char*)
  {
    return false;
  }

  CORBA::Boolean Configuration_impl::activate_configuration_set(const char*)
  {
    return false;
  }
}
