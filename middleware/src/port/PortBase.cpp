// The connect/disconnect protocol every port shares. Outgoing CORBA calls
// (to the next port of a connector, or to a peer's _non_existent) are never
// made while m_profileMutex is held: they may come straight back into this
// port from another ORB thread.
#include <rtm/RTC.h>
#include <rtm/PortBase.h>
#include <rtm/Manager.h>
#include <rtm/PortUtil.h>
#include <coil/stringutil.h>

#include <random>

namespace RTC
{
  // The port registers itself with the manager's POA while it is being built. If that fails,
  // construction still succeeds but m_objref is nil, and a search for this port in a connector's
  // list then ends in BAD_PARAMETER.
  PortBase::PortBase(const char* name)
    : m_connectionLimit(-1)
  {
    m_profile.name = CORBA::string_dup(name);
    try
      {
        PortableServer::POA_ptr poa(Manager::instance().getPOA());
        PortableServer::ObjectId_var oid(poa->activate_object(this));
        CORBA::Object_var obj(poa->id_to_reference(oid));
        m_objref = ::RTC::PortService::_narrow(obj);
      }
    catch (const CORBA::Exception&)
      {
        m_objref = ::RTC::PortService::_nil();
      }
    // The profile gets its own duplicate because both members release their reference
    // independently.
    m_profile.port_ref = ::RTC::PortService::_duplicate(m_objref);
    m_profile.owner = ::RTC::RTObject::_nil();
  }

  // Only the servant is withdrawn here. Live connections are not torn down, so deactivatePort()
  // has to run first if peers are to be told.
  PortBase::~PortBase()
  {
    deactivateServant();
  }

  // Connections with a dead peer are dropped first, so the returned copy lists those that passed
  // the check. The caller owns the result.
  PortProfile* PortBase::get_port_profile() throw (CORBA::SystemException)
  {
    checkPorts();
    return getPortProfile();
  }

  ConnectorProfileList* PortBase::get_connector_profiles() throw (CORBA::SystemException)
  {
    checkPorts();
    std::lock_guard<std::mutex> guard(m_profileMutex);
    return new ConnectorProfileList(m_profile.connector_profiles);
  }

  // An unknown id gives an empty profile rather than an error. Unlike the two getters above, this
  // one does not probe the peers, so it can return a connection whose peer has died.
  ConnectorProfile* PortBase::get_connector_profile(const char* connector_id)
    throw (CORBA::SystemException)
  {
    ConnectorProfile* profile(new ConnectorProfile());
    findConnProfile(connector_id, *profile);
    return profile;
  }

  // An empty id is replaced by a fresh UUID, while a supplied id must be new to this port. The
  // profile is passed by reference along the whole chain, so the caller gets it back with the id
  // and whatever the ports added.
  ReturnCode_t PortBase::connect(ConnectorProfile& connector_profile) throw (CORBA::SystemException)
  {
    if (std::string(connector_profile.connector_id).empty())
      {
        std::string id(generateUUID());
        while (isExistingConnId(id.c_str()))
          {
            id = generateUUID();
          }
        connector_profile.connector_id = CORBA::string_dup(id.c_str());
      }
    else if (isExistingConnId(connector_profile.connector_id))
      {
        return PRECONDITION_NOT_MET;
      }
    if (connector_profile.ports.length() == 0)
      {
        return BAD_PARAMETER;
      }
    try
      {
        // The chain starts at the first listed port, which need not be this one. Each port passes
        // the call only to its successor, so starting further down would leave the earlier ports
        // out.
        PortService_var first(::RTC::PortService::_duplicate(connector_profile.ports[0]));
        ReturnCode_t ret(first->notify_connect(connector_profile));
        if (ret != RTC_OK)
          {
            // A port stores the profile even when its own step failed, so the ports reached so far
            // are rolled back here. The caller still gets the original error, not the result of
            // the rollback.
            disconnect(connector_profile.connector_id);
          }
        return ret;
      }
    catch (...)
      {
        return BAD_PARAMETER;
      }
  }

  // Ports publish on the way down the chain and subscribe on the way back. With ports A, B and C
  // the order is publish A, B, C, then subscribe C, B, A, so each port subscribes after all of
  // them have had their turn to publish. Moving subscribeInterfaces() ahead of connectNext() would
  // hide the later ports' entries from the earlier ones.
  ReturnCode_t PortBase::notify_connect(ConnectorProfile& connector_profile)
    throw (CORBA::SystemException)
  {
    ReturnCode_t retval[3] = { RTC_OK, RTC_OK, RTC_OK };
    try
      {
        // An error code does not stop the steps after it, but an exception does. The loop below
        // reports the first failure in step order.
        retval[0] = publishInterfaces(connector_profile);
        retval[1] = connectNext(connector_profile);
        retval[2] = subscribeInterfaces(connector_profile);
      }
    catch (...)
      {
        retval[2] = RTC_ERROR;
      }
    // The profile is stored after a failure too, because disconnect() needs its port list to undo
    // a half-made connection.
    storeConnectorProfile(connector_profile);
    for (int i(0); i < 3; ++i)
      {
        if (retval[i] != RTC_OK)
          {
            return retval[i];
          }
      }
    return RTC_OK;
  }

  // This works on a copy, since the call below normally comes back and erases the stored entry.
  // The first port that answers runs the rest of the chain, so its result is final. If none
  // answers, the connection is still removed here, yet RTC_ERROR is returned.
  ReturnCode_t PortBase::disconnect(const char* connector_id) throw (CORBA::SystemException)
  {
    ConnectorProfile profile;
    if (!findConnProfile(connector_id, profile))
      {
        return BAD_PARAMETER;
      }
    for (CORBA::ULong i(0); i < profile.ports.length(); ++i)
      {
        try
          {
            PortService_var port(::RTC::PortService::_duplicate(profile.ports[i]));
            return port->notify_disconnect(connector_id);
          }
        catch (...)
          {
            // That port is unreachable: ask the next one.
          }
      }
    // Nobody answered: forget the connection locally.
    unsubscribeInterfaces(profile);
    eraseConnectorProfile(connector_id);
    return RTC_ERROR;
  }

  // The ports further down are told first, then this port lets go of its own interfaces. The entry
  // is erased even if either step failed, so a second call for the same id returns BAD_PARAMETER.
  ReturnCode_t PortBase::notify_disconnect(const char* connector_id) throw (CORBA::SystemException)
  {
    ConnectorProfile profile;
    if (!findConnProfile(connector_id, profile))
      {
        return BAD_PARAMETER;
      }
    ReturnCode_t retval(disconnectNext(profile));
    try
      {
        unsubscribeInterfaces(profile);
      }
    catch (...)
      {
        retval = RTC_ERROR;
      }
    eraseConnectorProfile(connector_id);
    return retval;
  }

  // The ids are collected first because disconnect() locks m_profileMutex itself, which would
  // deadlock if it were still held, and because it shifts the list being walked. One failure does
  // not stop the others, and the first error code is the one returned.
  ReturnCode_t PortBase::disconnect_all() throw (CORBA::SystemException)
  {
    std::vector<std::string> ids;
    {
      std::lock_guard<std::mutex> guard(m_profileMutex);
      for (CORBA::ULong i(0); i < m_profile.connector_profiles.length(); ++i)
        {
          ids.push_back(std::string(m_profile.connector_profiles[i].connector_id));
        }
    }
    ReturnCode_t retval(RTC_OK);
    for (size_t i(0); i < ids.size(); ++i)
      {
        ReturnCode_t ret(disconnect(ids[i].c_str()));
        if (ret != RTC_OK && retval == RTC_OK)
          {
            retval = ret;
          }
      }
    return retval;
  }

  const PortProfile& PortBase::getProfile() const
  {
    return m_profile;
  }

  PortProfile* PortBase::getPortProfile() const
  {
    PortProfile_var profile;
    {
      std::lock_guard<std::mutex> guard(m_profileMutex);
      profile = new PortProfile(m_profile);
    }
    // This runs on the private copy with the mutex released, so it may lock or make calls, and its
    // changes never reach m_profile. The _var frees the copy if an exception is thrown.
    completeProfile(profile.inout());
    return profile._retn();
  }

  void PortBase::completeProfile(PortProfile&) const
  {
  }

  void PortBase::setName(const char* name)
  {
    std::lock_guard<std::mutex> guard(m_profileMutex);
    m_profile.name = CORBA::string_dup(name);
  }

  const char* PortBase::getName() const
  {
    return m_profile.name;
  }

  // m_objref is what findNextPort() looks for in a connector's port list, so the new reference
  // must be equivalent to the one peers put there.
  void PortBase::setPortRef(PortService_ptr port_ref)
  {
    std::lock_guard<std::mutex> guard(m_profileMutex);
    m_objref = ::RTC::PortService::_duplicate(port_ref);
    m_profile.port_ref = ::RTC::PortService::_duplicate(port_ref);
  }

  PortService_ptr PortBase::getPortRef()
  {
    return m_objref;
  }

  // The owner is asked for its id before the mutex is taken, as this can be a remote call. If it
  // fails, the previous instance name is kept; a nil owner clears it.
  void PortBase::setOwner(RTObject_ptr owner)
  {
    std::string instance;
    if (!CORBA::is_nil(owner))
      {
        try
          {
            CORBA::String_var id(owner->get_sdo_id());
            instance = id.in();
          }
        catch (...)
          {
            instance = m_ownerInstanceName;
          }
      }
    setOwner(owner, instance.c_str());
  }

  void PortBase::setOwner(RTObject_ptr owner, const char* ownerInstanceName)
  {
    std::lock_guard<std::mutex> guard(m_profileMutex);
    m_profile.owner = ::RTC::RTObject::_duplicate(owner);
    m_ownerInstanceName = ownerInstanceName;
    std::string name(m_profile.name);
    // Only the part after the last dot is kept, so a change of owner replaces the prefix instead
    // of stacking a second one: "A0.in" given to owner "B1" becomes "B1.in".
    std::string::size_type dot(name.rfind('.'));
    if (dot != std::string::npos)
      {
        name = name.substr(dot + 1);
      }
    m_profile.name = CORBA::string_dup((m_ownerInstanceName + "." + name).c_str());
  }

  RTObject_ptr PortBase::getOwner() const
  {
    return m_profile.owner;
  }

  const std::string& PortBase::getOwnerInstanceName() const
  {
    return m_ownerInstanceName;
  }

  void PortBase::setConnectionLimit(int limit_value)
  {
    m_connectionLimit = limit_value;
  }

  int PortBase::getConnectionLimit() const
  {
    return m_connectionLimit;
  }

  // The order matters. Disconnecting needs the servant, because the notify_disconnect() chain
  // comes back to this port through its object reference; with the servant gone first, the port
  // would count as unreachable.
  void PortBase::deactivatePort()
  {
    try
      {
        disconnect_all();
      }
    catch (...)
      {
        // Peers that fail are forgotten by disconnect() anyway.
      }
    deactivateInterfaces();
    deactivateServant();
  }

  void PortBase::deactivateServant()
  {
    try
      {
        PortableServer::POA_ptr poa(Manager::instance().getPOA());
        if (!CORBA::is_nil(poa))
          {
            PortableServer::ObjectId_var oid(poa->servant_to_id(this));
            poa->deactivate_object(oid);
          }
      }
    catch (const CORBA::Exception&)
      {
        // Already deactivated (deactivatePort) or the ORB is gone.
      }
  }

  // False has two meanings, told apart by result: BAD_PARAMETER if this port is not in the list,
  // RTC_OK if it is the last one. With three ports, index 1 gives next = 2 and true, while index 2
  // gives next = 3 and false.
  bool PortBase::findNextPort(const ConnectorProfile& connector_profile,
                              CORBA::ULong& next, ReturnCode_t& result) const
  {
    CORBA::Long index(quillon::findPort(connector_profile.ports, m_objref));
    if (index < 0)
      {
        result = BAD_PARAMETER;
        return false;
      }
    next = static_cast<CORBA::ULong>(index) + 1;
    result = RTC_OK;
    return next < connector_profile.ports.length();
  }

  // An unreachable successor fails the connection with RTC_ERROR. No later port is tried, unlike
  // in disconnectNext(), since a connection with a gap is of no use.
  ReturnCode_t PortBase::connectNext(ConnectorProfile& connector_profile)
  {
    CORBA::ULong next(0);
    ReturnCode_t result(RTC_OK);
    if (!findNextPort(connector_profile, next, result))
      {
        return result;
      }
    try
      {
        PortService_var port(::RTC::PortService::_duplicate(connector_profile.ports[next]));
        return port->notify_connect(connector_profile);
      }
    catch (...)
      {
        return RTC_ERROR;
      }
  }

  ReturnCode_t PortBase::disconnectNext(ConnectorProfile& connector_profile)
  {
    // The last port has no one to tell: RTC_OK, as in connectNext.
    CORBA::ULong next(0);
    ReturnCode_t result(RTC_OK);
    if (!findNextPort(connector_profile, next, result))
      {
        return result;
      }
    // The first port that answers carries the chain on by itself, so the loop goes further only
    // past unreachable ones. If B is dead in A, B, C, then A still reaches C.
    for (CORBA::ULong i(next); i < connector_profile.ports.length(); ++i)
      {
        try
          {
            PortService_var port(::RTC::PortService::_duplicate(connector_profile.ports[i]));
            return port->notify_disconnect(connector_profile.connector_id);
          }
        catch (...)
          {
            // Try the port after it.
          }
      }
    return RTC_ERROR;
  }

  // A missing property reads as -1, which means no limit. Text that is not a number leaves the
  // current limit as it was.
  void PortBase::applyConnectionLimit(const coil::Properties& prop)
  {
    int limit(-1);
    if (coil::stringTo(limit, prop.getProperty("connection_limit", "-1").c_str()))
      {
        setConnectionLimit(limit);
      }
  }

  // The limit is read from own after the merge, so a value already present there counts when prop
  // has none. The published profile receives the entries of prop alone.
  void PortBase::initDataPort(coil::Properties& own, const coil::Properties& prop)
  {
    own << prop;
    appendProperties(prop);
    applyConnectionLimit(own);
    appendStringProperty("dataport.dataflow_type", "push,pull");
    appendStringProperty("dataport.interface_type", "corba_cdr");
  }

  // A limit of 0 counts as reached with no connections at all, and a limit of 2 once two are
  // stored.
  bool PortBase::isConnectionLimitReached() const
  {
    if (m_connectionLimit < 0)
      {
        return false;
      }
    std::lock_guard<std::mutex> guard(m_profileMutex);
    return m_profile.connector_profiles.length()
      >= static_cast<CORBA::ULong>(m_connectionLimit);
  }

  bool PortBase::isExistingConnId(const char* id) const
  {
    return findConnProfileIndex(id) >= 0;
  }

  // The index may be stale as soon as the lock is released, so it serves only as a test for
  // existence. Code that touches the entry searches again under its own lock.
  CORBA::Long PortBase::findConnProfileIndex(const char* id) const
  {
    std::lock_guard<std::mutex> guard(m_profileMutex);
    return quillon::findConnector(m_profile.connector_profiles, id);
  }

  // The profile is copied out under the lock so that callers can make CORBA calls with it
  // afterwards. out is left alone when the id is unknown.
  bool PortBase::findConnProfile(const char* id, ConnectorProfile& out) const
  {
    std::lock_guard<std::mutex> guard(m_profileMutex);
    CORBA::Long index(quillon::findConnector(m_profile.connector_profiles, id));
    if (index < 0)
      {
        return false;
      }
    out = m_profile.connector_profiles[index];
    return true;
  }

  void PortBase::appendStringProperty(const char* key, const char* value)
  {
    std::lock_guard<std::mutex> guard(m_profileMutex);
    quillon::appendString(m_profile.properties, key, value);
  }

  void PortBase::appendProperties(const coil::Properties& prop)
  {
    std::vector<std::string> keys(prop.propertyNames());
    std::lock_guard<std::mutex> guard(m_profileMutex);
    for (size_t i(0); i < keys.size(); ++i)
      {
        quillon::appendString(m_profile.properties, keys[i].c_str(),
                              prop.getProperty(keys[i]).c_str());
      }
  }

  // The list is copied first because both the probe and disconnect() can make remote calls, and
  // disconnect() also changes the list. A single peer that is gone or raises an exception condemns
  // the whole connection, including its live ports.
  void PortBase::checkPorts()
  {
    ConnectorProfileList profiles;
    {
      std::lock_guard<std::mutex> guard(m_profileMutex);
      profiles = m_profile.connector_profiles;
    }
    for (CORBA::ULong i(0); i < profiles.length(); ++i)
      {
        bool alive(true);
        for (CORBA::ULong j(0); alive && j < profiles[i].ports.length(); ++j)
          {
            try
              {
                alive = !profiles[i].ports[j]->_non_existent();
              }
            catch (...)
              {
                alive = false;
              }
          }
        if (!alive)
          {
            try
              {
                disconnect(profiles[i].connector_id);
              }
            catch (...)
              {
                // disconnect() already forgets unreachable connections.
              }
          }
      }
  }

  std::string PortBase::generateUUID()
  {
    // The engine is shared by all ports, and drawing from it changes its state, so concurrent
    // connects must take turns.
    static std::mutex mutex;
    static std::mt19937_64 engine(std::random_device{}());
    unsigned long long hi, lo;
    {
      std::lock_guard<std::mutex> guard(mutex);
      hi = engine();
      lo = engine();
    }
    return quillon::formatUUID(hi, lo);
  }

  // An entry with the same id is replaced rather than added again, which keeps one entry per
  // connector when a port is notified twice.
  void PortBase::storeConnectorProfile(const ConnectorProfile& connector_profile)
  {
    std::lock_guard<std::mutex> guard(m_profileMutex);
    CORBA::Long index(quillon::findConnector(m_profile.connector_profiles,
                                             connector_profile.connector_id));
    if (index < 0)
      {
        CORBA::ULong len(m_profile.connector_profiles.length());
        m_profile.connector_profiles.length(len + 1);
        m_profile.connector_profiles[len] = connector_profile;
      }
    else
      {
        m_profile.connector_profiles[index] = connector_profile;
      }
  }

  void PortBase::eraseConnectorProfile(const char* id)
  {
    std::lock_guard<std::mutex> guard(m_profileMutex);
    CORBA::Long index(quillon::findConnector(m_profile.connector_profiles, id));
    if (index < 0)
      {
        return;
      }
    CORBA::ULong len(m_profile.connector_profiles.length());
    // Later entries move down one place, so the order is kept. Erasing index 1 of three copies
    // entry 2 into 1, then the length becomes 2. An unknown id has already returned above, since
    // another thread may have erased it first.
    for (CORBA::ULong i(static_cast<CORBA::ULong>(index)); i + 1 < len; ++i)
      {
        m_profile.connector_profiles[i] = m_profile.connector_profiles[i + 1];
      }
    m_profile.connector_profiles.length(len - 1);
  }
}
