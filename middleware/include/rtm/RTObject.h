// -*- C++ -*-
// Base class of RT components: the servant of OpenRTM::DataFlowComponent
// (lifecycle, contexts, SDO and component profile), the callbacks components
// override, properties, configuration parameters and ports.
#ifndef RTC_RTOBJECT_H
#define RTC_RTOBJECT_H

#include <rtm/RTC.h>
#include <rtm/ConfigAdmin.h>
#include <rtm/PortBase.h>
#include <coil/Properties.h>
#include <coil/stringutil.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#define ECOTHER_OFFSET 1000

namespace SDOPackage
{
  class Configuration_impl;
}

namespace RTC
{
  class Manager;
  class ExecutionContextBase;
  class InPortBase;
  class OutPortBase;
  class CorbaPort;
  typedef ExecutionContextHandle_t UniqueId;

  class RTObject_impl
    : public virtual POA_OpenRTM::DataFlowComponent,
      public virtual PortableServer::RefCountServantBase
  {
  public:
    // Both activate the servant at once (the manager must be initialised).
    RTObject_impl(Manager* manager);
    RTObject_impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa);
    virtual ~RTObject_impl();

  protected:
    virtual ReturnCode_t onInitialize();
    virtual ReturnCode_t onFinalize();
    virtual ReturnCode_t onStartup(RTC::UniqueId exec_handle);
    virtual ReturnCode_t onShutdown(RTC::UniqueId exec_handle);
    virtual ReturnCode_t onActivated(RTC::UniqueId exec_handle);
    virtual ReturnCode_t onDeactivated(RTC::UniqueId exec_handle);
    virtual ReturnCode_t onExecute(RTC::UniqueId exec_handle);
    virtual ReturnCode_t onAborting(RTC::UniqueId exec_handle);
    virtual ReturnCode_t onError(RTC::UniqueId exec_handle);
    virtual ReturnCode_t onReset(RTC::UniqueId exec_handle);
    virtual ReturnCode_t onStateUpdate(RTC::UniqueId exec_handle);
    virtual ReturnCode_t onRateChanged(RTC::UniqueId exec_handle);

  public:
    // RTC::LightweightRTObject
    virtual ReturnCode_t initialize() throw (CORBA::SystemException);
    virtual ReturnCode_t finalize() throw (CORBA::SystemException);
    virtual ReturnCode_t exit() throw (CORBA::SystemException);
    virtual CORBA::Boolean is_alive(ExecutionContext_ptr exec_context)
      throw (CORBA::SystemException);
    virtual ExecutionContext_ptr get_context(UniqueId exec_handle) throw (CORBA::SystemException);
    virtual ExecutionContextList* get_owned_contexts() throw (CORBA::SystemException);
    virtual ExecutionContextList* get_participating_contexts() throw (CORBA::SystemException);
    virtual ExecutionContextHandle_t get_context_handle(ExecutionContext_ptr cxt)
      throw (CORBA::SystemException);
    virtual UniqueId attach_context(ExecutionContext_ptr exec_context)
      throw (CORBA::SystemException);
    virtual ReturnCode_t detach_context(UniqueId exec_handle) throw (CORBA::SystemException);

    // RTC::RTObject
    virtual ComponentProfile* get_component_profile() throw (CORBA::SystemException);
    virtual PortServiceList* get_ports() throw (CORBA::SystemException);

    // RTC::ComponentAction / DataFlowComponentAction wrappers
    virtual ReturnCode_t on_initialize() throw (CORBA::SystemException);
    virtual ReturnCode_t on_finalize() throw (CORBA::SystemException);
    virtual ReturnCode_t on_startup(UniqueId exec_handle) throw (CORBA::SystemException);
    virtual ReturnCode_t on_shutdown(UniqueId exec_handle) throw (CORBA::SystemException);
    virtual ReturnCode_t on_activated(UniqueId exec_handle) throw (CORBA::SystemException);
    virtual ReturnCode_t on_deactivated(UniqueId exec_handle) throw (CORBA::SystemException);
    virtual ReturnCode_t on_aborting(UniqueId exec_handle) throw (CORBA::SystemException);
    virtual ReturnCode_t on_error(UniqueId exec_handle) throw (CORBA::SystemException);
    virtual ReturnCode_t on_reset(UniqueId exec_handle) throw (CORBA::SystemException);
    virtual ReturnCode_t on_execute(UniqueId exec_handle) throw (CORBA::SystemException);
    virtual ReturnCode_t on_state_update(UniqueId exec_handle) throw (CORBA::SystemException);
    virtual ReturnCode_t on_rate_changed(UniqueId exec_handle) throw (CORBA::SystemException);

    // SDOPackage::SDOSystemElement / SDO
    virtual SDOPackage::OrganizationList* get_owned_organizations();
    virtual char* get_sdo_id();
    virtual char* get_sdo_type();
    virtual SDOPackage::DeviceProfile* get_device_profile();
    virtual SDOPackage::ServiceProfileList* get_service_profiles();
    virtual SDOPackage::ServiceProfile* get_service_profile(const char* id);
    virtual SDOPackage::SDOService_ptr get_sdo_service(const char* id);
    virtual SDOPackage::Configuration_ptr get_configuration();
    virtual SDOPackage::Monitoring_ptr get_monitoring();
    virtual SDOPackage::OrganizationList* get_organizations();
    virtual SDOPackage::NVList* get_status_list();
    virtual CORBA::Any* get_status(const char* name);

    // Local interface
    const char* getInstanceName() { return m_profile.instance_name; }
    void setInstanceName(const char* instance_name);
    const char* getTypeName() { return m_profile.type_name; }
    const char* getDescription() { return m_profile.description; }
    const char* getVersion() { return m_profile.version; }
    const char* getVendor() { return m_profile.vendor; }
    const char* getCategory() { return m_profile.category; }
    std::vector<std::string> getNamingNames();
    void setObjRef(const RTObject_ptr rtobj);
    RTObject_ptr getObjRef() const;   // not duplicated
    // Merges prop into the properties and refreshes the profile fields.
    void setProperties(const coil::Properties& prop);
    coil::Properties& getProperties();

    template <typename VarType>
    bool bindParameter(const char* param_name, VarType& var, const char* def_val,
                       bool (*trans)(VarType&, const char*) = coil::stringTo)
    {
      m_configsets.bindParameter(param_name, var, def_val, trans);
      return true;
    }
    void updateParameters(const char* config_set);

    // Registers a context this component owns; its id (first free owned
    // slot), or -1 if the reference is not an ExecutionContextService.
    UniqueId bindContext(ExecutionContext_ptr exec_context);

    bool addPort(PortBase& port);
    bool addPort(PortService_ptr port);
    bool addPort(CorbaPort& port);
    void registerPort(PortBase& port);
    void registerPort(PortService_ptr port);
    void registerPort(CorbaPort& port);
    bool addInPort(const char* name, InPortBase& inport);
    void registerInPort(const char* name, InPortBase& inport);
    bool addOutPort(const char* name, OutPortBase& outport);
    void registerOutPort(const char* name, OutPortBase& outport);
    bool removeInPort(InPortBase& port);
    bool removeOutPort(OutPortBase& port);
    bool removePort(PortBase& port);
    bool removePort(PortService_ptr port);
    bool removePort(CorbaPort& port);
    void deletePort(PortBase& port);
    void deletePort(PortService_ptr port);
    void deletePort(CorbaPort& port);
    void deletePortByName(const char* port_name);

    ExecutionContext_ptr getExecutionContext(RTC::UniqueId ec_id);   // new reference
    double getExecutionRate(RTC::UniqueId ec_id);
    ReturnCode_t setExecutionRate(RTC::UniqueId ec_id, double rate);
    bool isOwnExecutionContext(RTC::UniqueId ec_id);
    ReturnCode_t activate(RTC::UniqueId ec_id);
    ReturnCode_t deactivate(RTC::UniqueId ec_id);
    ReturnCode_t reset(RTC::UniqueId ec_id);

    // Read every InPort / write every OutPort, in the order they were added;
    // false if one failed. Without completion the first failure ends it.
    bool readAll();
    bool writeAll();
    // Enables readAll() before and writeAll() after onExecute.
    void setReadAll(bool read = true, bool completion = false);
    void setWriteAll(bool write = true, bool completion = false);

  protected:
    // Finalises ports, deletes the owned contexts, deactivates the servants
    // and tells the manager.
    void shutdown();
    void refreshProfile();

    Manager* m_pManager;
    CORBA::ORB_var m_pORB;
    PortableServer::POA_var m_pPOA;
    RTObject_var m_objref;
    ComponentProfile m_profile;
    coil::Properties m_properties;
    ConfigAdmin m_configsets;
    SDOPackage::Configuration_impl* m_pSdoConfigImpl;
    ExecutionContextServiceList m_ecMine;
    ExecutionContextServiceList m_ecOther;
    std::vector<ExecutionContextBase*> m_eclist;
    bool m_created;
    // Read and set by exit() calls that may run at once on several threads;
    // set only after the deactivations, so both go through them, as in 1.1.2.
    std::atomic<bool> m_exiting;
    bool m_readAll;
    bool m_readAllCompletion;
    bool m_writeAll;
    bool m_writeAllCompletion;

  private:
    RTObject_impl(const RTObject_impl&);
    RTObject_impl& operator=(const RTObject_impl&);
    void construct();
    // addInPort / addOutPort; kind is "inport" or "outport".
    template <class Port>
    bool addDataPort(const char* kind, const char* name, Port& port, std::vector<Port*>& ports);
    template <class Port>
    bool removeDataPort(Port& port, std::vector<Port*>& ports);
    std::vector<std::string> remotePortNames();
    // Callers hold m_mutex.
    bool findPortName(const std::string& name, const std::vector<std::string>& remote_names);

    PortableServer::ObjectId_var m_oid;
    bool m_servantActive;
    // Guards the context lists, the port lists and changes to the properties
    // (calls come from ORB threads).
    std::recursive_mutex m_mutex;
    std::vector<PortBase*> m_ports;
    std::vector<PortService_ptr> m_remotePorts;
    std::vector<InPortBase*> m_inports;
    std::vector<OutPortBase*> m_outports;
  };
}

#endif // RTC_RTOBJECT_H
