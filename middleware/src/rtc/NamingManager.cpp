// Naming registration of components.
#include <rtm/RTC.h>
#include <rtm/NamingManager.h>
#include <rtm/RTObject.h>

#include <algorithm>

namespace RTC
{
  // _duplicate gives m_orb a reference of its own, so the caller keeps the one it passed in.
  NamingManager::NamingManager(CORBA::ORB_ptr orb)
    : m_orb(CORBA::ORB::_duplicate(orb))
  {
  }

  NamingManager::~NamingManager()
  {
    for (Server& server : m_servers) { drop(server); }
  }

  // A null naming pointer marks a server as not connected. The entry itself stays in m_servers,
  // and since deleting null does nothing, the destructor can pass servers that never connected.
  void NamingManager::drop(Server& server)
  {
    delete server.naming;
    server.naming = 0;
  }

  void NamingManager::connect(Server& server)
  {
    try
      {
        server.naming = new RTC::CorbaNaming(m_orb.in(), server.address.c_str());
      }
    catch (...)
      {
        server.naming = 0;
      }
  }

  // Works on m_servers entries, so the caller must hold m_mutex, as bindObject does.
  void NamingManager::bindOn(Server& server, const Name& name)
  {
    if (server.naming == 0) { return; }
    try
      {
        server.naming->rebindByString(name.name.c_str(), name.rtobj->getObjRef(), true);
      }
    catch (...)
      {
        // For good: a dropped server is not contacted again.
        drop(server);
      }
  }

  // Methods other than "corba" are ignored without an error. A server that cannot be reached is
  // still listed, with a null naming pointer. Names already in m_names are not sent to the new
  // server, so register it before binding the objects it should show.
  void NamingManager::registerNameServer(const char* method, const char* name_server)
  {
    if (std::string(method) != "corba") { return; }
    std::lock_guard<std::mutex> guard(m_mutex);
    Server server;
    server.address = name_server;
    server.naming = 0;
    connect(server);
    m_servers.push_back(server);
  }

  void NamingManager::bindObject(const char* name, RTObject_impl* rtobj)
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    Name entry;
    entry.name = name;
    entry.rtobj = rtobj;
    bool replaced(false);
    // Names stay unique in m_names: binding "a" to X and then to Y leaves one entry, "a" with Y.
    for (Name& existing : m_names)
      {
        if (existing.name == entry.name)
          {
            existing.rtobj = rtobj;
            replaced = true;
          }
      }
    if (!replaced) { m_names.push_back(entry); }
    for (Server& server : m_servers) { bindOn(server, entry); }
  }

  void NamingManager::unbindObject(const char* name)
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // As 1.1.2's: nothing is caught, so the first unbind that fails (NotFound
    // when someone else removed the name, TRANSIENT or TIMEOUT when the
    // naming service does not answer) leaves here and the name stays listed.
    for (Server& server : m_servers)
      {
        if (server.naming == 0) { continue; }
        server.naming->unbind(name);
      }
    m_names.erase(std::remove_if(m_names.begin(), m_names.end(),
                                 [name](const Name& n) { return n.name == name; }),
                  m_names.end());
  }

  void NamingManager::unbindAll()
  {
    std::vector<std::string> names;
    {
      // Copy the names and release the lock first: unbindObject takes the same non-recursive mutex
      // and erases from m_names.
      std::lock_guard<std::mutex> guard(m_mutex);
      for (const Name& n : m_names) { names.push_back(n.name); }
    }
    for (const std::string& name : names) { unbindObject(name.c_str()); }
  }

  std::vector<RTObject_impl*> NamingManager::getObjects()
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<RTObject_impl*> objects;
    for (const Name& n : m_names)
      {
        // An object bound under several names is returned once: a=X, b=Y, c=X gives X, Y.
        if (std::find(objects.begin(), objects.end(), n.rtobj) == objects.end())
          {
            objects.push_back(n.rtobj);
          }
      }
    return objects;
  }
}
