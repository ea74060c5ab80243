// RT component servant: lifecycle, contexts, callbacks, SDO and ports.
#include <rtm/RTC.h>
#include <rtm/RTObject.h>
#include <rtm/CorbaPort.h>
#include <rtm/DataFlowComponentBase.h>
#include <rtm/ExecutionContextBase.h>
#include <rtm/InPortBase.h>
#include <rtm/Manager.h>
#include <rtm/NVUtil.h>
#include <rtm/OutPortBase.h>
#include <rtm/SdoConfiguration.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace RTC
{
  namespace
  {
    // Keys alternate with their initial values. Both constructors seed m_properties from this
    // table, so the profile keys exist before refreshProfile() first reads them.
    const char* default_props[] = {
      "implementation_id", "",
      "type_name", "",
      "description", "",
      "version", "",
      "vendor", "",
      "category", "",
      "activity_type", "",
      "max_instance", "",
      "language", "",
      "lang_type", "",
      "conf", "",
      "", ""
    };

    // Callbacks written by component authors may throw anything.
    template <class Call>
    ReturnCode_t guarded(Call call)
    {
      try
        {
          return call();
        }
      catch (...)
        {
          // The exception ends here and is reported with a value a callback may also return by
          // itself, so the caller cannot tell a throw from an ordinary RTC_ERROR.
          return RTC_ERROR;
        }
    }
  }

  // The ORB and POA references are duplicated because the object keeps its own count on them.
  // m_configsets is built from a node of m_properties, and members are initialised in declaration
  // order, so m_properties has to stay declared before it.
  RTObject_impl::RTObject_impl(Manager* manager)
    : m_pManager(manager),
      m_pORB(CORBA::ORB::_duplicate(manager->getORB())),
      m_pPOA(PortableServer::POA::_duplicate(manager->getPOA())),
      m_properties(default_props),
      m_configsets(m_properties.getNode("conf")),
      m_pSdoConfigImpl(0),
      m_created(true), m_exiting(false), m_readAll(false), m_readAllCompletion(false),
      m_writeAll(false), m_writeAllCompletion(false),
      m_servantActive(false)
  {
    construct();
  }

  // Without a manager, initialize() has nobody to create a context and returns RTC_ERROR, and
  // shutdown() has nobody to notify.
  RTObject_impl::RTObject_impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa)
    : m_pManager(0),
      m_pORB(CORBA::ORB::_duplicate(orb)),
      m_pPOA(PortableServer::POA::_duplicate(poa)),
      m_properties(default_props),
      m_configsets(m_properties.getNode("conf")),
      m_pSdoConfigImpl(0),
      m_created(true), m_exiting(false), m_readAll(false), m_readAllCompletion(false),
      m_writeAll(false), m_writeAllCompletion(false),
      m_servantActive(false)
  {
    construct();
  }

  // Shared tail of both constructors. The profile is filled before the servant is activated,
  // because from activation on a remote caller may ask for it. The configuration object comes last
  // and works on the same configuration sets and the same mutex as this object.
  void RTObject_impl::construct()
  {
    m_profile.parent = ::RTC::RTObject::_nil();
    // 1.1.2's SDO service administration lists its services here, none by
    // default; tools show the keys.
    for (const char* key : {"sdo.service.consumer.available_services",
                            "sdo.service.consumer.enabled_services",
                            "sdo.service.provider.available_services",
                            "sdo.service.provider.enabled_services"})
      {
        m_properties.setProperty(key, "");
      }
    refreshProfile();
    // The object id is kept because both shutdown() and the destructor need it to deactivate the
    // servant. The flag set next records that one deactivation is still owed.
    m_oid = m_pPOA->activate_object(this);
    m_servantActive = true;
    // id_to_reference() yields a plain CORBA object. The narrowed reference is a separate one held
    // by m_objref, while obj releases its own at the end of the function.
    CORBA::Object_var obj = m_pPOA->id_to_reference(m_oid.in());
    m_objref = ::RTC::RTObject::_narrow(obj.in());
    m_pSdoConfigImpl = new SDOPackage::Configuration_impl(m_pPOA.in(), m_configsets, m_mutex);
  }

  RTObject_impl::~RTObject_impl()
  {
    // Covers a component destroyed without shutdown(), which otherwise has already cleared the
    // flag. Exceptions are swallowed because a destructor must not throw and the POA may already
    // be gone.
    if (m_servantActive)
      {
        m_servantActive = false;
        try { m_pPOA->deactivate_object(m_oid.in()); }
        catch (...) {}
      }
    if (m_pSdoConfigImpl != 0)
      {
        // After a shutdown() this is the second deactivate() on the same object. The _remove_ref()
        // that follows gives up the reference obtained with new in construct(); the object is not
        // deleted directly because it is reference counted.
        m_pSdoConfigImpl->deactivate();
        m_pSdoConfigImpl->_remove_ref();
      }
  }

  // The on_... wrappers further down call these defaults. They succeed without doing anything, so
  // a component that does not supply a callback of its own passes that transition.
  ReturnCode_t RTObject_impl::onInitialize() { return RTC_OK; }
  ReturnCode_t RTObject_impl::onFinalize() { return RTC_OK; }
  ReturnCode_t RTObject_impl::onStartup(RTC::UniqueId) { return RTC_OK; }
  ReturnCode_t RTObject_impl::onShutdown(RTC::UniqueId) { return RTC_OK; }
  ReturnCode_t RTObject_impl::onActivated(RTC::UniqueId) { return RTC_OK; }
  ReturnCode_t RTObject_impl::onDeactivated(RTC::UniqueId) { return RTC_OK; }
  ReturnCode_t RTObject_impl::onExecute(RTC::UniqueId) { return RTC_OK; }
  ReturnCode_t RTObject_impl::onAborting(RTC::UniqueId) { return RTC_OK; }
  ReturnCode_t RTObject_impl::onError(RTC::UniqueId) { return RTC_OK; }
  ReturnCode_t RTObject_impl::onReset(RTC::UniqueId) { return RTC_OK; }
  ReturnCode_t RTObject_impl::onStateUpdate(RTC::UniqueId) { return RTC_OK; }
  ReturnCode_t RTObject_impl::onRateChanged(RTC::UniqueId) { return RTC_OK; }

  //--------------------------------------------------------------------------
  // Lifecycle

  ReturnCode_t RTObject_impl::initialize() throw (CORBA::SystemException)
  {
    // Creates the owned context, binds this component to it, runs on_initialize() and only then
    // starts it. Every early return leaves m_created set, so exit() and finalize() keep answering
    // PRECONDITION_NOT_MET until an initialize() has got past on_initialize().
    try
      {
        std::string ec_type(m_properties.getProperty("exec_cxt.periodic.type"));
        std::string rate(m_properties.getProperty("exec_cxt.periodic.rate"));
        ExecutionContextBase* ec(0);
        if (m_pManager != 0)
          {
            // Type and rate travel in one string: a type of "Periodic" and a rate of "1000" become
            // "Periodic?rate=1000".
            ec = m_pManager->createContext((ec_type + "?rate=" + rate).c_str());
          }
        if (ec == 0) { return RTC_ERROR; }
        // Before binding, so that nobody gets onRateChanged.
        ec->set_rate(std::atof(rate.c_str()));
        // From here on shutdown() stops, deactivates and deletes the context. It is listed before
        // the checks below so that it is not lost when one of them returns early.
        m_eclist.push_back(ec);
        if (CORBA::is_nil(ec->getObjRef())) { return RTC_ERROR; }
        ReturnCode_t ret(ec->bindComponent(this));
        if (ret != RTC_OK) { return ret; }
        {
          std::lock_guard<std::recursive_mutex> guard(m_mutex);
          // Handles of owned contexts are slots of m_ecMine, which bindContext() fills. If the
          // list is still empty after binding, the component could not address its own context, so
          // initialization stops.
          if (m_ecMine.length() == 0) { return PRECONDITION_NOT_MET; }
        }
        ret = on_initialize();
        if (ret != RTC_OK) { return ret; }
        // Cleared before any context starts, so that an exit() coming from a context that is
        // already running is not refused.
        m_created = false;
        for (ExecutionContextBase* owned : m_eclist) { owned->start(); }
        return RTC_OK;
      }
    catch (...)
      {
        return RTC_ERROR;
      }
  }

  ReturnCode_t RTObject_impl::exit() throw (CORBA::SystemException)
  {
    // m_created stays set until initialize() gets through, so a component that never finished it
    // cannot be taken through exit.
    if (m_created) { return PRECONDITION_NOT_MET; }
    // Marked only after the deactivations below: an exit() during them
    // goes through them as well.
    if (m_exiting) { return RTC_OK; }
    ExecutionContextServiceList mine, other;
    {
      // The lists are copied so that the calls below run without the lock: a context may call back
      // into this component from another thread, for example through detach_context(), which needs
      // the same mutex.
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      mine = m_ecMine;
      other = m_ecOther;
    }
    // Owned contexts first, then those the component takes part in; each is
    // also stopped. As 1.1.2's, nothing is caught: a context that is gone, or
    // a stop() whose on_shutdown finds this servant deactivated, raises
    // OBJECT_NOT_EXIST out of exit(), which is then not marked; a second
    // exit() finds the context stopped and goes on.
    for (const ExecutionContextServiceList* list : { &mine, &other })
      {
        for (CORBA::ULong i(0); i < list->length(); ++i)
          {
            // detach_context() leaves nil slots in m_ecOther, so a list may have holes.
            if (CORBA::is_nil((*list)[i])) { continue; }
            (*list)[i]->deactivate_component(m_objref.in());
            (*list)[i]->stop();
          }
      }
    // finalize() refuses to run while m_ecOther holds a non-nil slot, and detach_context() is what
    // clears one, so leaving the participating contexts has to come first. The loop walks the
    // copy, which does not change when slots are cleared. One context that fails does not keep the
    // others from being asked.
    for (CORBA::ULong i(0); i < other.length(); ++i)
      {
        if (CORBA::is_nil(other[i])) { continue; }
        try { other[i]->remove_component(m_objref.in()); } catch (...) {}
      }
    // Must be set before the next line, since finalize() returns PRECONDITION_NOT_MET without it.
    m_exiting = true;
    return finalize();
  }

  ReturnCode_t RTObject_impl::finalize() throw (CORBA::SystemException)
  {
    // finalize() is accepted only after exit() has marked the component, and only when no other
    // context still refers to it; the loop below checks the second condition.
    if (m_created || !m_exiting) { return PRECONDITION_NOT_MET; }
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      for (CORBA::ULong i(0); i < m_ecOther.length(); ++i)
        {
          if (!CORBA::is_nil(m_ecOther[i])) { return PRECONDITION_NOT_MET; }
        }
    }
    // The callback's result is kept until the teardown is done: shutdown() runs even if onFinalize
    // failed, and the caller still learns of the failure. No member is touched after shutdown()
    // returns.
    ReturnCode_t ret(on_finalize());
    shutdown();
    return ret;
  }

  // Tears down in a fixed order: ports, owned contexts, configuration object, this servant, and
  // last the notice to the manager. Failures on the way are swallowed step by step so that one of
  // them does not keep the later steps from running.
  void RTObject_impl::shutdown()
  {
    std::vector<PortBase*> ports;
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      ports = m_ports;
      m_ports.clear();
      // Each entry was duplicated by addPort(), so each is released once here. Local ports are
      // only forgotten, not deleted, because they belong to the component.
      for (PortService_ptr remote : m_remotePorts) { CORBA::release(remote); }
      m_remotePorts.clear();
      m_inports.clear();
      m_outports.clear();
    }
    for (PortBase* port : ports)
      {
        try { port->deactivatePort(); } catch (...) {}
      }
    // Deactivated, then deleted at once: a call still running in the context
    // keeps it activated, and its deletion then aborts.
    for (ExecutionContextBase* ec : m_eclist)
      {
        // Stopped first, so that the context's execution is ended before its servant is taken out
        // of the POA and destroyed.
        try { ec->stop(); } catch (...) {}
        try
          {
            PortableServer::ObjectId_var id = m_pPOA->servant_to_id(ec);
            m_pPOA->deactivate_object(id.in());
          }
        catch (...)
          {
            // The POA is gone after the manager's shutdown: nothing to undo.
          }
        delete ec;
      }
    m_eclist.clear();
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      // Drops the references to the contexts just deleted; get_context() then returns nil for
      // every owned handle.
      m_ecMine.length(0);
    }
    if (m_pSdoConfigImpl != 0) { m_pSdoConfigImpl->deactivate(); }
    if (m_servantActive)
      {
        // Cleared before the call, so that the destructor does not deactivate the same id again
        // even if this attempt throws.
        m_servantActive = false;
        try { m_pPOA->deactivate_object(m_oid.in()); }
        catch (...) {}
      }
    if (m_pManager != 0) { m_pManager->notifyFinalized(this); }
  }

  CORBA::Boolean RTObject_impl::is_alive(ExecutionContext_ptr exec_context)
    throw (CORBA::SystemException)
  {
    if (CORBA::is_nil(exec_context)) { return false; }
    // Alive means here that the context is listed as owned or participating. Handles start at 0,
    // so only the -1 for an unknown context fails the test. Whether the context is running is not
    // asked.
    return get_context_handle(exec_context) >= 0;
  }

  // Handles fall into two ranges: below ECOTHER_OFFSET they index m_ecMine, from there on
  // m_ecOther. ECOTHER_OFFSET + 2, for example, leads to m_ecOther[2]. Negative, out-of-range and
  // detached handles all give nil, and a non-nil result belongs to the caller.
  ExecutionContext_ptr RTObject_impl::get_context(UniqueId ec_id) throw (CORBA::SystemException)
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (ec_id < 0) { return ::RTC::ExecutionContext::_nil(); }
    if (ec_id < ECOTHER_OFFSET)
      {
        if (static_cast<CORBA::ULong>(ec_id) < m_ecMine.length())
          {
            return ::RTC::ExecutionContext::_duplicate(m_ecMine[ec_id]);
          }
        return ::RTC::ExecutionContext::_nil();
      }
    CORBA::ULong index(ec_id - ECOTHER_OFFSET);
    if (index < m_ecOther.length())
      {
        return ::RTC::ExecutionContext::_duplicate(m_ecOther[index]);
      }
    return ::RTC::ExecutionContext::_nil();
  }

  namespace
  {
    // Returns a new list the caller owns, with the holes closed. Positions in it are therefore not
    // handles: from slots A, nil, B the result is A, B, where B stands at position 1 although its
    // slot is 2.
    ExecutionContextList* nonNil(const ExecutionContextServiceList& list)
    {
      ExecutionContextList* result(new ExecutionContextList());
      for (CORBA::ULong i(0); i < list.length(); ++i)
        {
          if (CORBA::is_nil(list[i])) { continue; }
          CORBA::ULong len(result->length());
          result->length(len + 1);
          (*result)[len] = ::RTC::ExecutionContext::_duplicate(list[i]);
        }
      return result;
    }

    CORBA::Long findContext(const ExecutionContextServiceList& list, ExecutionContext_ptr cxt)
    {
      for (CORBA::ULong i(0); i < list.length(); ++i)
        {
          if (CORBA::is_nil(list[i])) { continue; }
          try
            {
              // The comparison is a CORBA operation and may throw. Such an entry counts as no
              // match and the search goes on, so one bad reference does not hide the entries after
              // it.
              if (list[i]->_is_equivalent(cxt)) { return static_cast<CORBA::Long>(i); }
            }
          catch (...)
            {
            }
        }
      return -1;
    }
  }

  ExecutionContextList* RTObject_impl::get_owned_contexts() throw (CORBA::SystemException)
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return nonNil(m_ecMine);
  }

  ExecutionContextList* RTObject_impl::get_participating_contexts() throw (CORBA::SystemException)
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return nonNil(m_ecOther);
  }

  // The inverse of get_context(). Owned contexts are searched first, so a context in both lists
  // gets its owned handle. A match in slot 2 of m_ecOther gives ECOTHER_OFFSET + 2.
  ExecutionContextHandle_t RTObject_impl::get_context_handle(ExecutionContext_ptr cxt)
    throw (CORBA::SystemException)
  {
    if (CORBA::is_nil(cxt)) { return -1; }
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    CORBA::Long index(findContext(m_ecMine, cxt));
    if (index >= 0) { return index; }
    index = findContext(m_ecOther, cxt);
    if (index >= 0) { return ECOTHER_OFFSET + index; }
    return -1;
  }

  namespace
  {
    // Narrows exec_context into the first free slot of list (appending one
    // if none is free); the slot's index, or -1 if it is no
    // ExecutionContextService.
    CORBA::Long storeContext(std::recursive_mutex& mutex, ExecutionContextServiceList& list,
                             ExecutionContext_ptr exec_context)
    {
      if (CORBA::is_nil(exec_context)) { return -1; }
      ExecutionContextService_var ecs;
      try
        {
          // Narrowing may have to ask the remote object for its type, so it is done before the
          // mutex is taken.
          ecs = ::RTC::ExecutionContextService::_narrow(exec_context);
        }
      catch (...)
        {
          return -1;
        }
      if (CORBA::is_nil(ecs.in())) { return -1; }
      std::lock_guard<std::recursive_mutex> guard(mutex);
      CORBA::ULong slot(0);
      // Filling holes instead of compacting keeps the handles already given out valid: with slots
      // A, nil, C a new context takes slot 1, while A and C stay at 0 and 2.
      while (slot < list.length() && !CORBA::is_nil(list[slot])) { ++slot; }
      if (slot == list.length()) { list.length(slot + 1); }
      // _retn() hands the reference over to the list element, so ecs no longer releases it.
      list[slot] = ecs._retn();
      return static_cast<CORBA::Long>(slot);
    }
  }

  UniqueId RTObject_impl::attach_context(ExecutionContext_ptr exec_context)
    throw (CORBA::SystemException)
  {
    // A failure has to stay -1; adding the offset to it would produce a number in the owned range.
    // The list is not searched for the context first, so attaching one twice takes two slots, of
    // which get_context_handle() reports the lower.
    CORBA::Long slot(storeContext(m_mutex, m_ecOther, exec_context));
    return slot < 0 ? -1 : ECOTHER_OFFSET + slot;
  }

  ReturnCode_t RTObject_impl::detach_context(UniqueId ec_id) throw (CORBA::SystemException)
  {
    // Owned contexts cannot be detached: their handles lie below the offset and are rejected
    // together with negative ones.
    if (ec_id < ECOTHER_OFFSET) { return BAD_PARAMETER; }
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    CORBA::ULong index(ec_id - ECOTHER_OFFSET);
    if (index >= m_ecOther.length() || CORBA::is_nil(m_ecOther[index]))
      {
        return BAD_PARAMETER;
      }
    // The slot is set to nil rather than removed, because shortening the list would shift the
    // handles of the contexts behind it. storeContext() may use the slot again.
    m_ecOther[index] = ::RTC::ExecutionContextService::_nil();
    return RTC_OK;
  }

  UniqueId RTObject_impl::bindContext(ExecutionContext_ptr exec_context)
  {
    // The slot itself is the handle here, with no offset added; that is what marks the context as
    // owned.
    return storeContext(m_mutex, m_ecMine, exec_context);
  }

  //--------------------------------------------------------------------------
  // Profile

  ComponentProfile* RTObject_impl::get_component_profile() throw (CORBA::SystemException)
  {
    // Held in a _var until _retn() at the end, so the half-filled profile is freed if a step in
    // between throws.
    ComponentProfile_var prof(new ComponentProfile());
    std::vector<PortBase*> ports;
    std::vector<PortService_ptr> remotes;
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      prof->instance_name = m_profile.instance_name;
      prof->type_name = m_profile.type_name;
      prof->description = m_profile.description;
      prof->version = m_profile.version;
      prof->vendor = m_profile.vendor;
      prof->category = m_profile.category;
      prof->parent = ::RTC::RTObject::_nil();
      NVUtil::copyFromProperties(prof->properties, m_properties);
      ports = m_ports;
      for (PortService_ptr remote : m_remotePorts)
        {
          // A duplicate of its own keeps each reference usable after the lock is dropped, even if
          // removePort() releases the listed one meanwhile.
          remotes.push_back(::RTC::PortService::_duplicate(remote));
        }
    }
    // Port profiles are fetched outside the lock: a port may call back.
    for (PortBase* port : ports)
      {
        PortProfile_var pp(port->get_port_profile());
        CORBA::ULong len(prof->port_profiles.length());
        prof->port_profiles.length(len + 1);
        // in() gives a const view of the profile, so the assignment copies it, and pp frees its
        // own afterwards.
        prof->port_profiles[len] = pp.in();
      }
    for (PortService_ptr remote : remotes)
      {
        try
          {
            // A remote port that does not answer is left out of the profile instead of failing the
            // whole call.
            PortProfile_var pp(remote->get_port_profile());
            CORBA::ULong len(prof->port_profiles.length());
            prof->port_profiles.length(len + 1);
            prof->port_profiles[len] = pp.in();
          }
        catch (...)
          {
          }
        CORBA::release(remote);
      }
    return prof._retn();
  }

  PortServiceList* RTObject_impl::get_ports() throw (CORBA::SystemException)
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    PortServiceList* list(new PortServiceList());
    // The length is set once for both lists, which is correct because the lock is held throughout.
    // Only references are copied and no profile is fetched. Local ports come first, then remote
    // ones.
    list->length(m_ports.size() + m_remotePorts.size());
    CORBA::ULong i(0);
    for (PortBase* port : m_ports)
      {
        (*list)[i++] = ::RTC::PortService::_duplicate(port->getPortRef());
      }
    for (PortService_ptr remote : m_remotePorts)
      {
        (*list)[i++] = ::RTC::PortService::_duplicate(remote);
      }
    return list;
  }

  //--------------------------------------------------------------------------
  // Callback wrappers

  ReturnCode_t RTObject_impl::on_initialize() throw (CORBA::SystemException)
  {
    // The active set is applied whatever onInitialize did, even if it threw.
    ReturnCode_t ret(guarded([&] { return onInitialize(); }));
    try
      {
        std::string active_set(m_properties.getProperty("configuration.active_config",
                                                        "default"));
        // If the properties name a set that does not exist, the one called "default" is used. With
        // configuration.active_config at "fast" and no set "fast", "default" is applied.
        if (m_configsets.haveConfig(active_set.c_str()))
          {
            m_configsets.update(active_set.c_str());
          }
        else
          {
            m_configsets.update("default");
          }
        return ret;
      }
    catch (...)
      {
        // A failure to apply the set replaces the result of onInitialize, so initialize() does not
        // start the contexts with parameters that were not applied.
        return RTC_ERROR;
      }
  }

  ReturnCode_t RTObject_impl::on_finalize() throw (CORBA::SystemException)
  {
    return guarded([&] { return onFinalize(); });
  }

  ReturnCode_t RTObject_impl::on_startup(UniqueId ec_id) throw (CORBA::SystemException)
  {
    return guarded([&] { return onStartup(ec_id); });
  }

  ReturnCode_t RTObject_impl::on_shutdown(UniqueId ec_id) throw (CORBA::SystemException)
  {
    return guarded([&] { return onShutdown(ec_id); });
  }

  ReturnCode_t RTObject_impl::on_activated(UniqueId ec_id) throw (CORBA::SystemException)
  {
    try
      {
        // Parameters are brought up to date before onActivated runs, so the callback works with
        // the current values.
        m_configsets.update();
        ReturnCode_t ret(onActivated(ec_id));
        std::vector<PortBase*> ports;
        {
          std::lock_guard<std::recursive_mutex> guard(m_mutex);
          ports = m_ports;
        }
        // The ports' interfaces are opened after the callback, whatever it returned; only an
        // exception skips this step. The loop uses a copy so that the ports are not called under
        // the lock.
        for (PortBase* port : ports) { port->activateInterfaces(); }
        return ret;
      }
    catch (...)
      {
        return RTC_ERROR;
      }
  }

  ReturnCode_t RTObject_impl::on_deactivated(UniqueId ec_id) throw (CORBA::SystemException)
  {
    try
      {
        std::vector<PortBase*> ports;
        {
          std::lock_guard<std::recursive_mutex> guard(m_mutex);
          ports = m_ports;
        }
        // Mirrors on_activated(): the interfaces are closed first, so onDeactivated runs when the
        // ports no longer serve them.
        for (PortBase* port : ports) { port->deactivateInterfaces(); }
        return onDeactivated(ec_id);
      }
    catch (...)
      {
        return RTC_ERROR;
      }
  }

  ReturnCode_t RTObject_impl::on_aborting(UniqueId ec_id) throw (CORBA::SystemException)
  {
    return guarded([&] { return onAborting(ec_id); });
  }

  ReturnCode_t RTObject_impl::on_error(UniqueId ec_id) throw (CORBA::SystemException)
  {
    ReturnCode_t ret(guarded([&] { return onError(ec_id); }));
    // Updated after the callback, and the result stays that of onError.
    m_configsets.update();
    return ret;
  }

  ReturnCode_t RTObject_impl::on_reset(UniqueId ec_id) throw (CORBA::SystemException)
  {
    return guarded([&] { return onReset(ec_id); });
  }

  ReturnCode_t RTObject_impl::on_execute(UniqueId ec_id) throw (CORBA::SystemException)
  {
    try
      {
        // The result of readAll() is not looked at: a port that fails to read does not keep
        // onExecute from running. An exception does, and also skips the write.
        if (m_readAll) { readAll(); }
        ReturnCode_t ret(onExecute(ec_id));
        // Output is written even if onExecute returned an error; ret carries that error to the
        // context unchanged.
        if (m_writeAll) { writeAll(); }
        return ret;
      }
    catch (...)
      {
        return RTC_ERROR;
      }
  }

  ReturnCode_t RTObject_impl::on_state_update(UniqueId ec_id) throw (CORBA::SystemException)
  {
    ReturnCode_t ret(guarded([&] { return onStateUpdate(ec_id); }));
    // on_execute() does not update the parameters itself; they change here, after onStateUpdate,
    // and so stay unaffected by this object while onExecute is at work.
    m_configsets.update();
    return ret;
  }

  ReturnCode_t RTObject_impl::on_rate_changed(UniqueId ec_id) throw (CORBA::SystemException)
  {
    return guarded([&] { return onRateChanged(ec_id); });
  }

  //--------------------------------------------------------------------------
  // SDO

  SDOPackage::OrganizationList* RTObject_impl::get_owned_organizations()
  {
    return new SDOPackage::OrganizationList();
  }

  char* RTObject_impl::get_sdo_id()
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // The caller receives a copy and frees it. Copying under the lock keeps refreshProfile() from
    // replacing the string halfway.
    return CORBA::string_dup(m_profile.instance_name);
  }

  char* RTObject_impl::get_sdo_type()
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // The SDO type is the description, not type_name.
    return CORBA::string_dup(m_profile.description);
  }

  SDOPackage::DeviceProfile* RTObject_impl::get_device_profile()
  {
    return new SDOPackage::DeviceProfile();
  }

  SDOPackage::ServiceProfileList* RTObject_impl::get_service_profiles()
  {
    return new SDOPackage::ServiceProfileList();
  }

  SDOPackage::ServiceProfile* RTObject_impl::get_service_profile(const char*)
  {
    // No services are offered: get_service_profiles() returns an empty list, so any id asked for
    // here ends in the exception.
    throw SDOPackage::InternalError("get_service_profile()");
  }

  SDOPackage::SDOService_ptr RTObject_impl::get_sdo_service(const char*)
  {
    throw SDOPackage::InternalError("get_sdo_service()");
  }

  SDOPackage::Configuration_ptr RTObject_impl::get_configuration()
  {
    if (m_pSdoConfigImpl == 0)
      {
        throw SDOPackage::InterfaceNotImplemented("get_configuration()");
      }
    // Duplicated because the caller releases what it gets, while the configuration object keeps
    // its own reference.
    return SDOPackage::Configuration::_duplicate(m_pSdoConfigImpl->getObjRef());
  }

  SDOPackage::Monitoring_ptr RTObject_impl::get_monitoring()
  {
    throw SDOPackage::InterfaceNotImplemented("get_monitoring()");
  }

  SDOPackage::OrganizationList* RTObject_impl::get_organizations()
  {
    return new SDOPackage::OrganizationList();
  }

  SDOPackage::NVList* RTObject_impl::get_status_list()
  {
    return new SDOPackage::NVList();
  }

  CORBA::Any* RTObject_impl::get_status(const char*)
  {
    throw SDOPackage::InvalidParameter("get_status(): Not found");
  }

  //--------------------------------------------------------------------------
  // Local interface

  void RTObject_impl::refreshProfile()
  {
    // m_profile mirrors six keys of m_properties and does not follow them by itself, so this has
    // to run after each change to one of them. Assigning a const char* makes the string member
    // copy the text; a plain char* would be adopted instead.
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_profile.instance_name = m_properties.getProperty("instance_name").c_str();
    m_profile.type_name = m_properties.getProperty("type_name").c_str();
    m_profile.description = m_properties.getProperty("description").c_str();
    m_profile.version = m_properties.getProperty("version").c_str();
    m_profile.vendor = m_properties.getProperty("vendor").c_str();
    m_profile.category = m_properties.getProperty("category").c_str();
  }

  void RTObject_impl::setInstanceName(const char* instance_name)
  {
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      m_properties.setProperty("instance_name", instance_name);
    }
    refreshProfile();
  }

  std::vector<std::string> RTObject_impl::getNamingNames()
  {
    // The property holds a comma-separated list: "a.rtc,b.rtc" gives the two entries "a.rtc" and
    // "b.rtc".
    return coil::split(m_properties.getProperty("naming.names"), ",");
  }

  void RTObject_impl::setObjRef(const RTObject_ptr rtobj)
  {
    m_objref = ::RTC::RTObject::_duplicate(rtobj);
  }

  RTObject_ptr RTObject_impl::getObjRef() const
  {
    // The reference is lent, not duplicated: the caller must not release it and has to duplicate
    // it to keep it longer than this object does.
    return m_objref.in();
  }

  void RTObject_impl::setProperties(const coil::Properties& prop)
  {
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      m_properties << prop;
    }
    refreshProfile();
  }

  coil::Properties& RTObject_impl::getProperties()
  {
    // Hands out the live properties, not a copy. Whoever changes a profile key through it has to
    // call refreshProfile() for the change to appear in the profile.
    return m_properties;
  }

  void RTObject_impl::updateParameters(const char* config_set)
  {
    m_configsets.update(config_set);
  }

  //--------------------------------------------------------------------------
  // Ports

  std::vector<std::string> RTObject_impl::remotePortNames()
  {
    std::vector<PortService_var> remotes;
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      for (PortService_ptr remote : m_remotePorts)
        {
          remotes.push_back(::RTC::PortService::_duplicate(remote));
        }
    }
    std::vector<std::string> names;
    for (const PortService_var& remote : remotes)
      {
        try
          {
            PortProfile_var pp(remote->get_port_profile());
            // Ports that do not answer are missing from the result, so it may be shorter than
            // m_remotePorts.
            names.push_back(pp->name.in());
          }
        catch (...)
          {
          }
      }
    return names;
  }

  bool RTObject_impl::findPortName(const std::string& name,
                                   const std::vector<std::string>& remote_names)
  {
    // Walks m_ports without locking, so the caller must hold m_mutex. The remote names are passed
    // in because fetching them means remote calls, which must not happen under that lock.
    for (PortBase* port : m_ports)
      {
        if (name == port->getName()) { return true; }
      }
    return std::find(remote_names.begin(), remote_names.end(), name) != remote_names.end();
  }

  bool RTObject_impl::addPort(PortBase& port)
  {
    // The owner is set before the port is listed, so that others who find it in m_ports see a port
    // that already knows its component.
    port.setOwner(m_objref.in(), getInstanceName());
    // Remote ports are asked before locking: they may call back into us.
    const std::vector<std::string> remote_names(remotePortNames());
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (findPortName(port.getName(), remote_names)) { return false; }
    // Only the address is stored. The port must live until removePort() or shutdown() has taken it
    // off the list.
    m_ports.push_back(&port);
    return true;
  }

  bool RTObject_impl::addPort(PortService_ptr port)
  {
    if (CORBA::is_nil(port)) { return false; }
    std::string name;
    try
      {
        PortProfile_var pp(port->get_port_profile());
        name = pp->name.in();
      }
    catch (...)
      {
        return false;
      }
    const std::vector<std::string> remote_names(remotePortNames());
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (findPortName(name, remote_names)) { return false; }
    // The list holds a reference of its own, released again in removePort() or shutdown(); the
    // caller keeps the one it passed.
    m_remotePorts.push_back(::RTC::PortService::_duplicate(port));
    return true;
  }

  bool RTObject_impl::addPort(CorbaPort& port)
  {
    coil::Properties prop;
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      // The trailing dot is 1.1.2's: tools show the key "port.corbaport.".
      coil::Properties& node(m_properties.getNode("port.corbaport."));
      node << m_properties.getNode("port.corba");
      // Copied so that init() can run without the lock on values that no longer change.
      prop = node;
    }
    port.init(prop);
    // The cast selects the PortBase overload. Without it the call would resolve to this same
    // function and recurse without end.
    return addPort(static_cast<PortBase&>(port));
  }

  // The register forms drop the result, so a port refused for a name already in use goes
  // unreported. Callers who need to know use addPort().
  void RTObject_impl::registerPort(PortBase& port) { addPort(port); }
  void RTObject_impl::registerPort(PortService_ptr port) { addPort(port); }
  void RTObject_impl::registerPort(CorbaPort& port) { addPort(port); }

  template <class Port>
  bool RTObject_impl::addDataPort(const char* kind, const char* name, Port& port,
                                  std::vector<Port*>& ports)
  {
    // For kind "inport" and name "in", node is "port.inport." and propkey "port.inport.in"; the
    // settings common to the kind come from "port.inport.dataport" and are merged into the port's
    // own node.
    const std::string node(std::string("port.") + kind + ".");
    const std::string propkey(node + name);
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      m_properties.getNode(propkey) << m_properties.getNode(node + "dataport");
    }
    // A refused port is neither initialised nor put into the typed list.
    if (!addPort(port)) { return false; }
    port.init(m_properties.getNode(propkey));
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // readAll() and writeAll() work from this typed list, not from m_ports. The port joins it only
    // after init(), so they do not meet one that is not set up.
    ports.push_back(&port);
    return true;
  }

  bool RTObject_impl::addInPort(const char* name, InPortBase& inport)
  {
    return addDataPort("inport", name, inport, m_inports);
  }

  void RTObject_impl::registerInPort(const char* name, InPortBase& inport)
  {
    addInPort(name, inport);
  }

  bool RTObject_impl::addOutPort(const char* name, OutPortBase& outport)
  {
    return addDataPort("outport", name, outport, m_outports);
  }

  void RTObject_impl::registerOutPort(const char* name, OutPortBase& outport)
  {
    addOutPort(name, outport);
  }

  bool RTObject_impl::removePort(PortBase& port)
  {
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      bool found(false);
      for (std::vector<PortBase*>::iterator it(m_ports.begin()); it != m_ports.end(); ++it)
        {
          if (*it == &port)
            {
              // Erasing invalidates the iterator, so the loop has to end right after it.
              m_ports.erase(it);
              found = true;
              break;
            }
        }
      if (!found) { return false; }
    }
    // Reached only if the port was listed, and outside the lock because disconnecting involves the
    // peers. Since the port is off the list by then, a second removal at the same time returns
    // false and does not disconnect again.
    port.disconnect_all();
    return true;
  }

  bool RTObject_impl::removePort(PortService_ptr port)
  {
    PortBase* found(0);
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      for (std::vector<PortService_ptr>::iterator it(m_remotePorts.begin());
           it != m_remotePorts.end(); ++it)
        {
          if ((*it)->_is_equivalent(port))
            {
              // Gives back the reference addPort() duplicated. A remote port is only forgotten
              // here; its connections are left alone.
              CORBA::release(*it);
              m_remotePorts.erase(it);
              return true;
            }
        }
      for (PortBase* local : m_ports)
        {
          // The reference may also denote one of the component's own ports, which then takes the
          // full removal with disconnection. That removal searches the list again, so it returns
          // false if another thread was faster.
          if (local->getPortRef()->_is_equivalent(port)) { found = local; break; }
        }
    }
    // Disconnecting talks to the peers: not under the lock.
    return found != 0 && removePort(*found);
  }

  bool RTObject_impl::removePort(CorbaPort& port)
  {
    return removePort(static_cast<PortBase&>(port));
  }

  template <class Port>
  bool RTObject_impl::removeDataPort(Port& port, std::vector<Port*>& ports)
  {
    // The general list decides: if the port is not in m_ports, the typed list stays as it is.
    if (!removePort(port)) { return false; }
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    ports.erase(std::remove(ports.begin(), ports.end(), &port), ports.end());
    return true;
  }

  bool RTObject_impl::removeInPort(InPortBase& port)
  {
    return removeDataPort(port, m_inports);
  }

  bool RTObject_impl::removeOutPort(OutPortBase& port)
  {
    return removeDataPort(port, m_outports);
  }

  void RTObject_impl::deletePort(PortBase& port) { removePort(port); }
  void RTObject_impl::deletePort(PortService_ptr port) { removePort(port); }
  void RTObject_impl::deletePort(CorbaPort& port) { removePort(port); }

  void RTObject_impl::deletePortByName(const char* port_name)
  {
    PortBase* found(0);
    {
      std::lock_guard<std::recursive_mutex> guard(m_mutex);
      for (PortBase* port : m_ports)
        {
          // Only local ports are compared; the name of a remote one would have to be fetched by a
          // call under the lock.
          if (std::string(port->getName()) == port_name) { found = port; break; }
        }
    }
    if (found != 0) { removePort(*found); }
  }

  namespace
  {
    // Runs op on a copy of ports taken under the lock (a port's own callbacks
    // run outside it). The copy lives per thread, so that contexts running the
    // component at the same time do not share it, and allocates only while
    // growing. Without completion it stops at the first failure.
    template <class Port, class Op>
    bool forEachPort(std::recursive_mutex& mutex, const std::vector<Port*>& ports,
                     bool completion, Op op)
    {
      // Each instantiation has its own copy, so a read callback that triggers writeAll() does not
      // disturb the list being read.
      thread_local std::vector<Port*> copy;
      {
        std::lock_guard<std::recursive_mutex> guard(mutex);
        copy.assign(ports.begin(), ports.end());
      }
      bool result(true);
      // By index: a port callback that runs this again refills the copy.
      for (std::size_t i(0); i < copy.size(); ++i)
        {
          if (!op(*copy[i]))
            {
              result = false;
              // With three ports of which the second fails, the third is skipped without
              // completion and still handled with it. The result is false either way; an empty
              // list gives true.
              if (!completion) { break; }
            }
        }
      return result;
    }
  }

  bool RTObject_impl::readAll()
  {
    return forEachPort(m_mutex, m_inports, m_readAllCompletion,
                       [](InPortBase& port) { return port.read(); });
  }

  bool RTObject_impl::writeAll()
  {
    return forEachPort(m_mutex, m_outports, m_writeAllCompletion,
                       [](OutPortBase& port) { return port.write(); });
  }

  void RTObject_impl::setReadAll(bool read, bool completion)
  {
    // Only on_execute() consults this flag; readAll() called directly reads regardless. The
    // completion flag matters once a port fails.
    m_readAll = read;
    m_readAllCompletion = completion;
  }

  void RTObject_impl::setWriteAll(bool write, bool completion)
  {
    m_writeAll = write;
    m_writeAllCompletion = completion;
  }

  //--------------------------------------------------------------------------
  // Context conveniences

  ExecutionContext_ptr RTObject_impl::getExecutionContext(RTC::UniqueId ec_id)
  {
    // The reference is a duplicate made by get_context(), so the caller has to release it.
    return get_context(ec_id);
  }

  double RTObject_impl::getExecutionRate(RTC::UniqueId ec_id)
  {
    ExecutionContext_var ec(get_context(ec_id));
    // 0.0 stands for an unknown or detached handle, as a double leaves no room for an error code.
    if (CORBA::is_nil(ec.in())) { return 0.0; }
    return ec->get_rate();
  }

  ReturnCode_t RTObject_impl::setExecutionRate(RTC::UniqueId ec_id, double rate)
  {
    ExecutionContext_var ec(get_context(ec_id));
    if (CORBA::is_nil(ec.in())) { return RTC_ERROR; }
    return ec->set_rate(rate);
  }

  bool RTObject_impl::isOwnExecutionContext(RTC::UniqueId ec_id)
  {
    // Judges by the range of the handle alone and does not check that a context is stored under
    // it.
    return ec_id < ECOTHER_OFFSET;
  }

  ReturnCode_t RTObject_impl::activate(RTC::UniqueId ec_id)
  {
    // The component does not change its own state: it asks the context behind the handle to do so
    // and passes on that answer. An unknown handle gives RTC_ERROR. The _var releases the
    // duplicate from get_context() on every path.
    ExecutionContext_var ec(get_context(ec_id));
    if (CORBA::is_nil(ec.in())) { return RTC_ERROR; }
    return ec->activate_component(m_objref.in());
  }

  ReturnCode_t RTObject_impl::deactivate(RTC::UniqueId ec_id)
  {
    ExecutionContext_var ec(get_context(ec_id));
    if (CORBA::is_nil(ec.in())) { return RTC_ERROR; }
    return ec->deactivate_component(m_objref.in());
  }

  ReturnCode_t RTObject_impl::reset(RTC::UniqueId ec_id)
  {
    ExecutionContext_var ec(get_context(ec_id));
    if (CORBA::is_nil(ec.in())) { return RTC_ERROR; }
    return ec->reset_component(m_objref.in());
  }

  //--------------------------------------------------------------------------

  DataFlowComponentBase::DataFlowComponentBase(Manager* manager)
    : RTObject_impl(manager)
  {
  }

  DataFlowComponentBase::~DataFlowComponentBase()
  {
  }

  // Nothing is left to do here, since the base constructor has already activated the servant and
  // set up the configuration through construct().
  void DataFlowComponentBase::init()
  {
  }
}
