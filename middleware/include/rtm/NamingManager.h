// -*- C++ -*-
// Names of components in the naming services of corba.nameservers: every
// name is recorded and bound on every server that was reachable when it was
// registered and has not failed a binding since.
#ifndef RTC_NAMINGMANAGER_H
#define RTC_NAMINGMANAGER_H

#include <rtm/RTC.h>
#include <rtm/CorbaNaming.h>

#include <mutex>
#include <string>
#include <vector>

namespace RTC
{
  class RTObject_impl;

  class NamingManager
  {
  public:
    NamingManager(CORBA::ORB_ptr orb);
    ~NamingManager();

    // Contacts the server at once; an unreachable one stays unused.
    void registerNameServer(const char* method, const char* name_server);
    // Records name and binds it on every connected server.
    void bindObject(const char* name, RTObject_impl* rtobj);
    // Unbinds name everywhere and forgets it.
    void unbindObject(const char* name);
    void unbindAll();
    // Components with at least one recorded name, each once.
    std::vector<RTObject_impl*> getObjects();

  private:
    struct Server
    {
      std::string address;
      RTC::CorbaNaming* naming;   // NULL while not connected
    };
    struct Name
    {
      std::string name;
      RTObject_impl* rtobj;
    };
    void connect(Server& server);
    void bindOn(Server& server, const Name& name);
    void drop(Server& server);

    CORBA::ORB_var m_orb;
    std::mutex m_mutex;
    std::vector<Server> m_servers;
    std::vector<Name> m_names;
  };
}

#endif // RTC_NAMINGMANAGER_H
