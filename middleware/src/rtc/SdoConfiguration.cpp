// SDO Configuration servant: the component's configuration sets, as tools
// read and change them; the other lists are empty and their changes refused.
#include <rtm/RTC.h>
#include <rtm/SdoConfiguration.h>
#include <rtm/NVUtil.h>

namespace SDOPackage
{
  namespace
  {
    // id = the set's name, values as string Anys.
    void toConfigurationSet(ConfigurationSet& out, const coil::Properties& set)
    {
      // The struct member takes over the char* assigned to it and frees it later, so it gets a
      // copy of its own and not a pointer into set, which is a local of the calling operation.
      out.id = CORBA::string_dup(set.getName());
      out.description = CORBA::string_dup(set.getValue());
      NVUtil::copyFromProperties(out.configuration_data, set);
    }
  }

  Configuration_impl::Configuration_impl(PortableServer::POA_ptr poa,
                                         RTC::ConfigAdmin& configsets,
                                         std::recursive_mutex& properties_mutex)
    : m_configsets(configsets), m_propertiesMutex(properties_mutex), m_poa(PortableServer::POA::_duplicate(poa)), m_active(false)
  {
    // The POA picks the object id here. m_active is raised only once activation has succeeded, so
    // deactivate() has an id to work with whenever it gets past its check.
    m_oid = m_poa->activate_object(this);
    m_active = true;
    // The reference is built from the stored id, which ties it to the POA given to the
    // constructor. obj releases the untyped reference on return, while the narrowed one stays in
    // m_objref.
    CORBA::Object_var obj = m_poa->id_to_reference(m_oid.in());
    m_objref = ::SDOPackage::Configuration::_narrow(obj.in());
  }

  Configuration_impl::~Configuration_impl()
  {
    deactivate();
  }

  Configuration_ptr Configuration_impl::getObjRef()
  {
    // The reference is lent: the servant keeps ownership, so a caller that wants to hold it longer
    // must duplicate it.
    return m_objref.in();
  }

  void Configuration_impl::deactivate()
  {
    // A second call does nothing, so the destructor may follow an explicit deactivate(). The flag
    // drops before the POA is called, which means a failed attempt is not repeated.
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
    // The caller owns the returned sequence. The C++ mapping does not allow a null return here, so
    // "no parameters" is an empty list.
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
    // Length and contents are both taken from this one local copy, so they agree even if the sets
    // change meanwhile.
    const std::vector<coil::Properties> sets(m_configsets.copyConfigurationSets());
    // The _var frees the list if a conversion below throws; _retn() hands it to the caller on
    // success.
    ConfigurationSetList_var list(new ConfigurationSetList());
    list->length(static_cast<CORBA::ULong>(sets.size()));
    for (CORBA::ULong i(0); i < list->length(); ++i) { toConfigurationSet(list[i], sets[i]); }
    return list._retn();
  }

  ConfigurationSet* Configuration_impl::get_configuration_set(const char* config_id)
  {
    // The IDL lets this operation raise no InvalidParameter, so an unknown id
    // is an InternalError, as with the real middleware.
    coil::Properties set;
    if (config_id == 0 || *config_id == '\0') { throw InternalError("ID is empty."); }
    if (!m_configsets.copyConfigurationSet(config_id, set))
      {
        throw InternalError("No such configuration set.");
      }
    ConfigurationSet_var result(new ConfigurationSet());
    toConfigurationSet(result.inout(), set);
    return result._retn();
  }

  CORBA::Boolean Configuration_impl::set_configuration_set_values(
    const ConfigurationSet& configuration_set)
  {
    const char* id(configuration_set.id.in());
    if (id == 0 || *id == '\0') { throw InvalidParameter("ID is empty."); }
    // Only the id and the data are taken over; a description sent by the tool is ignored.
    coil::Properties set(id);
    NVUtil::copyToProperties(set, configuration_set.configuration_data);
    // The request is unpacked before locking, so the mutex shared with the servant's creator is
    // held just for the update itself.
    std::lock_guard<std::recursive_mutex> guard(m_propertiesMutex);
    return m_configsets.setConfigurationSetValues(set);
  }

  ConfigurationSet* Configuration_impl::get_active_configuration_set()
  {
    coil::Properties set;
    if (!m_configsets.copyActiveConfigurationSet(set))
      {
        throw NotAvailable("No active configuration set.");
      }
    ConfigurationSet_var result(new ConfigurationSet());
    toConfigurationSet(result.inout(), set);
    return result._retn();
  }

  // Through this servant a set can be edited and activated, but neither added nor removed.
  CORBA::Boolean Configuration_impl::add_configuration_set(const ConfigurationSet&)
  {
    return false;
  }

  CORBA::Boolean Configuration_impl::remove_configuration_set(const char*)
  {
    return false;
  }

  CORBA::Boolean Configuration_impl::activate_configuration_set(const char* config_id)
  {
    // A null or empty id is an InvalidParameter here, whereas get_configuration_set() reports it
    // as an InternalError.
    if (config_id == 0 || *config_id == '\0') { throw InvalidParameter("ID is empty."); }
    // As 1.1.2's: never false; an unknown or hidden ("_") set is refused by
    // the exception, which a tool reports as a failure.
    if (!m_configsets.activateConfigurationSet(config_id))
      {
        throw InvalidParameter("Configuration::activate_configuration_set()");
      }
    return true;
  }
}
