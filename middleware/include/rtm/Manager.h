// -*- C++ -*-
// The process-wide component manager: configuration, ORB and POA, component
// and execution-context factories, components, naming and shutdown.
#ifndef RTC_MANAGER_H
#define RTC_MANAGER_H

#include <rtm/RTC.h>
#include <rtm/Factory.h>
#include <rtm/ECFactory.h>
#include <coil/Properties.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace RTC
{
  class NamingManager;
  typedef RTObject_impl RtcBase;
  typedef void (*ModuleInitProc)(Manager* manager);

  class Manager
  {
  protected:
    Manager();
    Manager(const Manager& manager);

  public:
    static Manager* init(int argc, char** argv);
    static Manager& instance();

    void setModuleInitProc(ModuleInitProc proc);
    bool activateManager();
    void runManager(bool no_block = false);
    // Module loading is not supported: there is nothing to unload.
    void unloadAll();
    void shutdown();
    void join();
    void terminate();

    RTObject_impl* createComponent(const char* comp_args);
    bool registerFactory(coil::Properties& profile, RtcNewFunc new_func,
                         RtcDeleteFunc delete_func);
    bool registerECFactory(const char* name, ECNewFunc new_func, ECDeleteFunc delete_func);
    ExecutionContextBase* createContext(const char* ec_args);

    CORBA::ORB_ptr getORB();
    PortableServer::POA_ptr getPOA();
    PortableServer::POAManager_ptr getPOAManager();
    coil::Properties& getConfig();

    RTObject_impl* getComponent(const char* instance_name);
    std::vector<RTObject_impl*> getComponents();
    bool registerComponent(RTObject_impl* comp);
    bool unregisterComponent(RTObject_impl* comp);
    void deleteComponent(RTObject_impl* comp);
    void deleteComponent(const char* instance_name);
    void cleanupComponents();
    void notifyFinalized(RTObject_impl* comp);

  private:
    void initialize(int argc, char** argv);
    void initORB();
    void initNaming();
    void initTimer();
    void timerLoop();
    void configureComponent(RTObject_impl* comp, const coil::Properties& prop);
    FactoryBase* findFactory(const std::string& vendor, const std::string& category,
                             const std::string& impl_id, const std::string& version);
    void shutdownIfNoComponents();
    // Where the manager would shut itself down: aborts, saying why.
    void shutItselfDown(const char* why);

    static Manager* manager;
    static std::recursive_mutex mutex;

    coil::Properties m_config;
    CORBA::ORB_var m_pORB;
    // getPOA() may be called on any thread while shutdown() drops the POA;
    // the dropped reference is kept, so that a pointer handed out before
    // stays valid (its POA then refuses calls).
    std::mutex m_poaMutex;
    PortableServer::POA_var m_pPOA;
    PortableServer::POA_var m_retiredPOA;
    PortableServer::POAManager_var m_pPOAManager;
    ModuleInitProc m_initProc;
    NamingManager* m_namingManager;

    std::recursive_mutex m_tableMutex;
    std::vector<FactoryBase*> m_factories;
    std::map<std::string, ECFactoryBase*> m_ecfactories;
    std::vector<RTObject_impl*> m_components;
    std::map<RTObject_impl*, FactoryBase*> m_componentFactory;
    std::mutex m_finalizedMutex;
    std::vector<RTObject_impl*> m_finalized;
    // Held while a component is deleted and while shutdown() exits the
    // components, so that shutdown never exits one the timer is deleting.
    std::recursive_mutex m_deleteMutex;

    std::thread m_orbThread;
    bool m_orbThreadStarted;

    std::thread m_timer;
    std::mutex m_timerMutex;
    std::condition_variable m_timerCond;
    bool m_timerStop;

    std::mutex m_shutdownMutex;
    bool m_shutdownDone;

    std::mutex m_joinMutex;
    int m_joinWaiting;
  };
}

#endif // RTC_MANAGER_H
