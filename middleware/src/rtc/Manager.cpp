// The component manager.
#include <rtm/RTC.h>
#include <rtm/Manager.h>
#include <rtm/ExtTrigExecutionContext.h>
#include <rtm/ManagerConfig.h>
#include <rtm/NamingManager.h>
#include <rtm/OpenHRPExecutionContext.h>
#include <rtm/PeriodicExecutionContext.h>
#include <rtm/RTObject.h>
#include <coil/stringutil.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace RTC
{
  // The single instance. The first init() creates it, and shutdown() leaves the object itself in
  // place.
  Manager* Manager::manager = 0;
  // Recursive because init() holds it throughout initialize(): code called from there on the same
  // thread can ask for instance() again.
  std::recursive_mutex Manager::mutex;

  namespace
  {
    // Manager configuration keys every component inherits.
    const char* const inherit_props[] = {
      "config.version", "openrtm.name", "openrtm.version",
      "os.name", "os.release", "os.version", "os.arch", "os.hostname",
      "corba.endpoint", "corba.id",
      "exec_cxt.periodic.type", "exec_cxt.periodic.rate", "exec_cxt.evdriven.type",
      "logger.enable", "logger.log_level",
      "naming.enable", "naming.type", "naming.formats"
    };

    bool yes(const coil::Properties& config, const char* key, bool default_value)
    {
      // A value that is neither YES nor NO, a missing one included, gives default_value.
      return coil::toBool(config.getProperty(key), "YES", "NO", default_value);
    }

    double seconds(const coil::Properties& config, const char* key, double fallback)
    {
      double value(0.0);
      // Written as !(value > 0.0) so that NaN is refused along with zero and negative numbers.
      // With a fallback of 0.1, "0", "-1" and "abc" all give 0.1.
      if (!coil::stringTo(value, config.getProperty(key).c_str()) || !(value > 0.0))
        {
          return fallback;
        }
      return value;
    }

    // 1.1.2's timer catches nothing: an unbind that fails in the deletion of an
    // exited component (its name removed by someone else, a naming service
    // that does not answer) ends the process on the timer's thread.
    [[noreturn]] void timerThrew(const char* what)
    {
      std::cerr << "RTC::Manager: the deletion of an exited component on the manager's timer threw "
                << what << " (an unbind of one of its naming.names); nothing catches it there: aborting"
                << std::endl;
      std::abort();
    }
  }

  Manager::Manager()
    : m_initProc(0), m_namingManager(0), m_orbThreadStarted(false), m_timerStop(false),
      m_shutdownDone(false), m_joinWaiting(0)
  {
  }

  Manager::Manager(const Manager&)
    : m_initProc(0), m_namingManager(0), m_orbThreadStarted(false), m_timerStop(false),
      m_shutdownDone(false), m_joinWaiting(0)
  {
  }

  Manager* Manager::init(int argc, char** argv)
  {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    // Only the first call's arguments count; later calls get the existing manager and theirs are
    // ignored. The pointer is set before initialize() runs, so a nested instance() finds it
    // instead of creating a second one.
    if (manager == 0)
      {
        manager = new Manager();
        manager->initialize(argc, argv);
      }
    return manager;
  }

  Manager& Manager::instance()
  {
    // If nobody called init() before, this sets the manager up without any command line.
    return *init(0, 0);
  }

  void Manager::initialize(int argc, char** argv)
  {
    quillon::mw::ManagerOptions options(quillon::mw::parseManagerOptions(argc, argv));
    std::string file(quillon::mw::findConfigFile(options.configFile,
                                                 std::getenv("RTC_MANAGER_CONFIG")));
    // The steps build on each other: the ORB arguments come from the configuration, the naming
    // manager needs the ORB, and the timer thread, which uses all of these, starts last.
    quillon::mw::buildConfiguration(m_config, options, file);
    initORB();
    initNaming();
    PeriodicExecutionContextInit(this);
    ExtTrigExecutionContextInit(this);
    OpenHRPExecutionContextInit(this);
    initTimer();
  }

  void Manager::initORB()
  {
    std::vector<std::string> args(quillon::mw::orbArguments(m_config));
    std::vector<std::vector<char> > storage;
    std::vector<char*> argv;
    for (const std::string& arg : args)
      {
        // ORB_init() takes writable C strings, so each argument gets its own buffer with a closing
        // NUL.
        storage.push_back(std::vector<char>(arg.begin(), arg.end()));
        storage.back().push_back('\0');
      }
    // The pointers are taken only when storage is complete, since adding the NUL can move a
    // string's bytes. The null pointer added next ends the array as in main() and is not counted
    // in argc.
    for (std::vector<char>& s : storage) { argv.push_back(s.data()); }
    argv.push_back(0);
    int argc(static_cast<int>(args.size()));
    try
      {
        m_pORB = CORBA::ORB_init(argc, argv.data());
        CORBA::Object_var obj = m_pORB->resolve_initial_references("RootPOA");
        PortableServer::POA_var poa = PortableServer::POA::_narrow(obj.in());
        m_pPOAManager = poa->the_POAManager();
        std::lock_guard<std::mutex> guard(m_poaMutex);
        // _retn() passes the reference on without a second count. The mutex matches getPOA() and
        // shutdown(), which use the same member.
        m_pPOA = poa._retn();
      }
    catch (const CORBA::Exception& e)
      {
        // The failure is not passed on. If the POA manager was not obtained, it stays nil, and
        // activateManager() then returns false.
        std::cerr << "Manager: ORB initialisation failed: " << e._name() << std::endl;
      }
  }

  // Each name server is contacted once, here. Names are bound only on the
  // servers reachable now, never on one that is unreachable now or that
  // comes back later: nothing retries them (naming.update.* change nothing).
  void Manager::initNaming()
  {
    // Created even with naming disabled; it then has no servers from here.
    m_namingManager = new NamingManager(m_pORB.in());
    if (!yes(m_config, "naming.enable", true)) { return; }
    for (const std::string& method : coil::split(m_config.getProperty("naming.type"), ","))
      {
        if (method.empty()) { continue; }
        // Each method has its own server list: "corba" in naming.type reads "corba.nameservers".
        std::string key(method + ".nameservers");
        for (const std::string& server : coil::split(m_config.getProperty(key), ","))
          {
            if (server.empty()) { continue; }
            m_namingManager->registerNameServer(method.c_str(), server.c_str());
          }
      }
  }

  void Manager::initTimer()
  {
    // Without the timer, the periodic deletion of exited components and the automatic shutdown in
    // timerLoop() do not happen.
    if (!yes(m_config, "timer.enable", true)) { return; }
    m_timer = std::thread(&Manager::timerLoop, this);
  }

  void Manager::timerLoop()
  {
    typedef std::chrono::steady_clock Clock;
    typedef std::chrono::duration<double> Seconds;
    const Seconds tick(seconds(m_config, "timer.tick", 0.1));
    // Automatic shutdown is on unless it is configured off or this manager is a master.
    const bool auto_shutdown(yes(m_config, "manager.shutdown_auto", true) &&
                             !yes(m_config, "manager.is_master", false));
    const Seconds auto_duration(seconds(m_config, "manager.auto_shutdown_duration", 10.0));
    Clock::time_point start(Clock::now());
    Clock::time_point cleanup_due(start + std::chrono::seconds(1));
    // The first look comes a full duration after the start, 10 s by default, which leaves time to
    // create components.
    Clock::time_point auto_due(start + std::chrono::duration_cast<Clock::duration>(auto_duration));
    std::unique_lock<std::mutex> lock(m_timerMutex);
    while (!m_timerStop)
      {
        // No predicate is needed: an early wake-up only tests the stop flag and the due times once
        // more.
        m_timerCond.wait_for(lock, tick);
        if (m_timerStop) { break; }
        // The work below takes other locks and may call name servers, so shutdown() must be able
        // to set m_timerStop meanwhile.
        lock.unlock();
        Clock::time_point now(Clock::now());
        try
          {
            if (now >= cleanup_due)
              {
                // Counted from now rather than from the old due time, so a late round is not
                // followed by several at once. With a tick of 0.1 s, roughly every tenth wake-up
                // cleans up.
                cleanup_due = now + std::chrono::seconds(1);
                cleanupComponents();
              }
            if (auto_shutdown && now >= auto_due)
              {
                auto_due = now + std::chrono::duration_cast<Clock::duration>(auto_duration);
                // The list is looked at only at the due times, not watched in between.
                if (getComponents().empty())
                  {
                    shutItselfDown("no component was left for manager.auto_shutdown_duration"
                                   " (manager.shutdown_auto: YES)");
                  }
              }
          }
        catch (const CORBA::Exception& e)
          {
            timerThrew(e._name());
          }
        catch (const std::exception& e)
          {
            timerThrew(e.what());
          }
        catch (...)
          {
            timerThrew("an unknown exception");
          }
        lock.lock();
      }
  }

  void Manager::setModuleInitProc(ModuleInitProc proc)
  {
    // Only stored here; activateManager() calls it, so it has to be set before that.
    m_initProc = proc;
  }

  bool Manager::activateManager()
  {
    if (CORBA::is_nil(m_pPOAManager.in())) { return false; }
    try
      {
        // The POA manager goes first so that objects can take requests. The init procedure
        // follows, where modules can register the factories that precreation looks up, and
        // preactivation then needs the created components.
        m_pPOAManager->activate();
      }
    catch (...)
      {
        return false;
      }
    if (m_initProc != 0) { m_initProc(this); }
    for (const std::string& args : coil::split(m_config.getProperty("manager.components.precreate"), ","))
      {
        // A component that cannot be created is passed over, and the result of activateManager()
        // stays true.
        if (!args.empty()) { createComponent(args.c_str()); }
      }
    for (const std::string& name : coil::split(m_config.getProperty("manager.components.preactivation"), ","))
      {
        // Empty entries and names without a component are skipped.
        RTObject_impl* comp(name.empty() ? 0 : getComponent(name.c_str()));
        if (comp == 0) { continue; }
        // Activates the component in its context 0. Neither an exception nor a refused activation
        // keeps the following components from their turn.
        try { comp->activate(0); } catch (...) {}
      }
    return true;
  }

  void Manager::runManager(bool no_block)
  {
    // A reference of its own, copied into the thread's lambda, keeps the ORB object alive for as
    // long as run() uses it.
    CORBA::ORB_var orb(CORBA::ORB::_duplicate(m_pORB.in()));
    if (no_block)
      {
        // A second non-blocking call does nothing, so there is at most one ORB thread.
        if (m_orbThreadStarted || CORBA::is_nil(orb.in())) { return; }
        // shutdown() reads this flag to choose between joining the ORB thread and meeting a
        // blocked runManager(false) in join().
        m_orbThreadStarted = true;
        // The real ORB thread does not catch: when shutdown() came before
        // the thread reached run(), run() throws BAD_INV_ORDER and the
        // process ends.
        m_orbThread = std::thread([orb]() {
            try
              {
                orb->run();
              }
            catch (const CORBA::Exception& e)
              {
                std::cerr << "RTC::Manager: ORB::run() in the thread of runManager(true) threw CORBA::"
                          << e._name() << "; nothing catches it there: aborting" << std::endl;
                std::abort();
              }
          });
        return;
      }
    // No guard either: an exception from run() leaves runManager(false)
    // before its join().
    if (!CORBA::is_nil(orb.in())) { orb->run(); }
    // run() returns as soon as the ORB is shut down, while shutdown() still has the timer to stop.
    // Waiting here keeps the caller, often main(), from leaving before that is done.
    join();
  }

  void Manager::unloadAll()
  {
  }

  void Manager::shutdown()
  {
    {
      std::lock_guard<std::mutex> lock(m_shutdownMutex);
      if (m_shutdownDone)
        {
          // The real manager is not idempotent here: a second call uses the
          // naming manager the first one deleted.
          std::cerr << "RTC::Manager::shutdown() called a second time; a second shutdown"
                    << " crashes: aborting" << std::endl;
          std::abort();
        }
    }
    // Components with a name are exited (the rest stay as they are).
    {
      // Held while the components exit, so the timer cannot delete one of them meanwhile.
      // m_deleteMutex is taken before m_tableMutex, the same order as in deleteComponent();
      // reversing it in one place could deadlock.
      std::lock_guard<std::recursive_mutex> deleting(m_deleteMutex);
      std::vector<RTObject_impl*> comps;
      {
        std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
        // A copy is taken so that exit() runs without the table lock.
        if (m_namingManager != 0) { comps = m_namingManager->getObjects(); }
      }
      for (RTObject_impl* comp : comps)
        {
          try { comp->exit(); } catch (...) {}
        }
    }
    {
      std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
      // 1.1.2 catches nothing here: the first unbind that throws leaves
      // shutdown() with the naming manager, the ORB, the timer and the join
      // left as they are, and a later shutdown() runs again up to it.
      if (m_namingManager != 0)
        {
          // The names go while the ORB still works, because removing them takes calls to the name
          // servers.
          m_namingManager->unbindAll();
          delete m_namingManager;
          // From here registerComponent() and unregisterComponent() see null and leave naming out.
          m_namingManager = 0;
        }
    }
    {
      std::lock_guard<std::mutex> lock(m_shutdownMutex);
      m_shutdownDone = true;
    }
    PortableServer::POA_ptr poa(PortableServer::POA::_nil());
    {
      std::lock_guard<std::mutex> guard(m_poaMutex);
      // getPOA() answers nil from now on. Pointers it gave out earlier carry no count of their
      // own, so m_retiredPOA keeps the object alive for them.
      m_retiredPOA = m_pPOA._retn();
      poa = m_retiredPOA.in();
    }
    try
      {
        if (!CORBA::is_nil(poa))
          {
            // The second argument asks to wait for requests in progress. Inside such a request
            // that would be a deadlock, and the ORB answers BAD_INV_ORDER; the POA is then
            // destroyed without waiting.
            try { poa->destroy(false, true); }
            catch (const CORBA::BAD_INV_ORDER&) { poa->destroy(false, false); }
          }
      }
    catch (...)
      {
      }
    try
      {
        if (!CORBA::is_nil(m_pORB.in()))
          {
            // Ends run() in whichever thread is in it. As with the POA, a call from within a
            // request cannot wait for completion and falls back to not waiting.
            try { m_pORB->shutdown(true); }
            catch (const CORBA::BAD_INV_ORDER&) { m_pORB->shutdown(false); }
          }
      }
    catch (...)
      {
      }
    {
      std::lock_guard<std::mutex> guard(m_timerMutex);
      // Set under the timer's mutex, so the loop cannot pass its test and begin a wait without
      // seeing the change. The notification spares shutdown() the rest of a tick.
      m_timerStop = true;
    }
    m_timerCond.notify_all();
    // Not joinable when timer.enable kept the thread from starting.
    if (m_timer.joinable()) { m_timer.join(); }
    if (m_orbThreadStarted)
      {
        if (m_orbThread.joinable())
          {
            // A thread cannot join itself, so when shutdown() runs on the ORB thread, as in a
            // remote call served there, the thread is detached and ends by itself.
            if (m_orbThread.get_id() == std::this_thread::get_id()) { m_orbThread.detach(); }
            else { m_orbThread.join(); }
          }
      }
    else
      {
        // No ORB thread was started, so the other party is the caller of runManager(false), and
        // the two wait for each other here.
        join();
      }
  }

  void Manager::join()
  {
    {
      std::lock_guard<std::mutex> guard(m_joinMutex);
      // A meeting point for two callers. runManager(false) raises the count to 1 and waits;
      // shutdown() raises it to 2, and both leave within about 100 ms. The count does not go down
      // again, so a lone caller waits and a third passes straight through.
      ++m_joinWaiting;
    }
    for (;;)
      {
        {
          std::lock_guard<std::mutex> guard(m_joinMutex);
          if (m_joinWaiting > 1) { break; }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
  }

  void Manager::terminate()
  {
    // Runs on a separate thread so that the caller returns at once, which matters when it is on a
    // thread that shutdown() waits for. An exception leaving the thread would end the process, so
    // it is dropped.
    std::thread([this]() {
        try { shutdown(); } catch (...) {}
      }).detach();
  }

  //--------------------------------------------------------------------------
  // Factories

  bool Manager::registerFactory(coil::Properties& profile, RtcNewFunc new_func,
                                RtcDeleteFunc delete_func)
  {
    std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
    const std::string impl(profile.getProperty("implementation_id"));
    // A profile counts as a duplicate when the id is the same and each vendor, category and
    // version it gives equals the registered one; a field it leaves empty matches anything. With
    // version 1.0 registered, the same id without a version is refused, while version 2.0 is added
    // beside it. A profile with no id is not checked, and findFactory() does not find it either.
    if (!impl.empty())
      {
        for (FactoryBase* factory : m_factories)
          {
            coil::Properties& p(factory->profile());
            if (p.getProperty("implementation_id") != impl) { continue; }
            bool same(true);
            for (const char* key : { "vendor", "category", "version" })
              {
                const std::string value(profile.getProperty(key));
                if (!value.empty() && value != p.getProperty(key)) { same = false; }
              }
            if (same) { return false; }
          }
      }
    m_factories.push_back(new FactoryCXX(profile, new_func, delete_func));
    return true;
  }

  FactoryBase* Manager::findFactory(const std::string& vendor, const std::string& category,
                                    const std::string& impl_id, const std::string& version)
  {
    // The id is required, while an empty vendor, category or version matches any value. Of several
    // matches the one registered first wins: with 1.0 registered before 2.0, a request without a
    // version gets 1.0.
    if (impl_id.empty()) { return 0; }
    std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
    for (FactoryBase* factory : m_factories)
      {
        coil::Properties& p(factory->profile());
        if (p.getProperty("implementation_id") != impl_id) { continue; }
        if (!vendor.empty() && p.getProperty("vendor") != vendor) { continue; }
        if (!category.empty() && p.getProperty("category") != category) { continue; }
        if (!version.empty() && p.getProperty("version") != version) { continue; }
        return factory;
      }
    return 0;
  }

  bool Manager::registerECFactory(const char* name, ECNewFunc new_func, ECDeleteFunc delete_func)
  {
    if (name == 0) { return false; }
    std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
    // The first registration of a name stays in force; a later one is refused, not replaced.
    if (m_ecfactories.find(name) != m_ecfactories.end()) { return false; }
    m_ecfactories[name] = new ECFactoryCXX(name, new_func, delete_func);
    return true;
  }

  ExecutionContextBase* Manager::createContext(const char* ec_args)
  {
    if (ec_args == 0) { return 0; }
    std::string name;
    if (!quillon::mw::parseContextArgs(ec_args, name)) { return 0; }
    ECFactoryBase* factory(0);
    {
      // The lock covers only the lookup, so the context's constructor runs without it.
      std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
      std::map<std::string, ECFactoryBase*>::iterator it(m_ecfactories.find(name));
      if (it == m_ecfactories.end()) { return 0; }
      factory = it->second;
    }
    try
      {
        return factory->create();
      }
    catch (...)
      {
        // An exception from the factory looks the same to the caller as an unknown context type.
        return 0;
      }
  }

  //--------------------------------------------------------------------------
  // Components

  RTObject_impl* Manager::createComponent(const char* comp_args)
  {
    // Made before the guard, as the real manager makes it: a null argument
    // reaches the caller as std::logic_error.
    const std::string args(comp_args);
    try
      {
        quillon::mw::ComponentId id;
        coil::Properties conf;
        if (!quillon::mw::parseComponentArgs(args, id, conf)) { return 0; }
        FactoryBase* factory(findFactory(id.vendor, id.category, id.implementationId,
                                         id.version));
        if (factory == 0) { return 0; }

        // Starts from the profile, whose entries are defaults: an argument
        // with an empty value leaves the profile's value in force.
        coil::Properties prop(factory->profile());
        for (const char* key : inherit_props)
          {
            // Only keys present in the manager's configuration replace the profile's value; the
            // others leave it alone.
            if (m_config.findNode(key) != 0) { prop[key] = m_config.getProperty(key); }
          }
        // Merged last, so the creation arguments win over both the manager's configuration and the
        // profile.
        prop << conf;

        RTObject_impl* comp(factory->create(this));
        if (comp == 0) { return 0; }
        {
          std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
          // Recorded before initialisation, since deleteComponent() needs the creating factory to
          // destroy the object.
          m_componentFactory[comp] = factory;
        }
        // Comes before initialize(), so the component already sees its properties and naming names
        // there.
        configureComponent(comp, prop);
        if (comp->initialize() != RTC_OK)
          {
            // Still CREATED: exit() refuses, and the object stays as it is.
            comp->exit();
            return 0;
          }
        // Only an initialised component enters the list and the name servers. The result is not
        // looked at: the caller gets the component even if its instance name was already listed.
        registerComponent(comp);
        return comp;
      }
    catch (...)
      {
        return 0;
      }
  }

  void Manager::configureComponent(RTObject_impl* comp, const coil::Properties& prop)
  {
    const std::string category(comp->getCategory());
    const std::string type_name(comp->getTypeName());
    const std::string inst_name(comp->getInstanceName());
    std::vector<std::string> config_files;

    // rtc.conf keys "<category>.<name>.*", overlaid on the file named by
    // "<category>.<name>.config_file".
    auto collect = [&](const std::string& prefix, coil::Properties& out) {
      // The file is loaded first and the configuration's own keys are laid over it, so a key in
      // both takes the value from the configuration.
      const std::string file(m_config.getProperty(prefix + ".config_file"));
      if (!file.empty())
        {
          std::ifstream in(file.c_str());
          if (in)
            {
              out.load(in);
              // Only files that could be opened are listed, each once, even if type and instance
              // name the same one.
              if (std::find(config_files.begin(), config_files.end(), file) == config_files.end())
                {
                  config_files.push_back(file);
                }
            }
        }
      coil::Properties* node(m_config.findNode(prefix));
      if (node != 0)
        {
          std::vector<std::string> keys(node->propertyNames());
          // A node whose only key is config_file holds no setting for the component, so there is
          // nothing to overlay.
          if (!(keys.size() == 1 && keys.back() == "config_file")) { out << *node; }
        }
    };
    coil::Properties type_prop, name_prop;
    // For category "example", type "Camera" and instance "Camera0", this reads "example.Camera.*"
    // and then "example.Camera0.*". They are merged below so that the instance's values win over
    // the type's.
    collect(category + "." + type_name, type_prop);
    collect(category + "." + inst_name, name_prop);

    comp->setProperties(prop);
    type_prop << name_prop;
    // The single file name is replaced by the list of files actually loaded.
    type_prop["config_file"] = coil::flatten(config_files);
    // Set after the creation properties, so values from the configuration and its files take
    // precedence over them.
    comp->setProperties(type_prop);

    coil::Properties& props(comp->getProperties());
    // Worked out only now, because either of the two property sets may have supplied the formats.
    // The names are then formatted from the component's final properties.
    const std::string formats(quillon::mw::uniqueFormats(props.getProperty("naming.formats")));
    props.setProperty("naming.formats", formats);
    props.setProperty("naming.names",
                      quillon::mw::formatNamingString(formats, props,
                                                      m_config.getProperty("manager.name"),
                                                      static_cast<long>(::getpid())));
  }

  bool Manager::registerComponent(RTObject_impl* comp)
  {
    std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
    const std::string name(comp->getInstanceName());
    bool known(false);
    for (RTObject_impl* c : m_components)
      {
        // Instance names are compared, not pointers. A second component with a listed name stays
        // off the list and gives false, but its naming names are still bound below.
        if (name == c->getInstanceName()) { known = true; break; }
      }
    if (!known) { m_components.push_back(comp); }
    if (m_namingManager != 0)
      {
        for (const std::string& n : comp->getNamingNames())
          {
            if (!n.empty()) { m_namingManager->bindObject(n.c_str(), comp); }
          }
      }
    return !known;
  }

  bool Manager::unregisterComponent(RTObject_impl* comp)
  {
    std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
    if (m_namingManager != 0)
      {
        // The names go first. If an unbind throws, the exception reaches the caller and the
        // component is still on the list; on the timer's thread that ends in timerThrew().
        for (const std::string& n : comp->getNamingNames())
          {
            if (!n.empty()) { m_namingManager->unbindObject(n.c_str()); }
          }
      }
    std::vector<RTObject_impl*>::iterator it(std::find(m_components.begin(),
                                                       m_components.end(), comp));
    if (it == m_components.end()) { return false; }
    m_components.erase(it);
    return true;
  }

  RTObject_impl* Manager::getComponent(const char* instance_name)
  {
    if (instance_name == 0) { return 0; }
    std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
    for (RTObject_impl* comp : m_components)
      {
        // Wrapped in a string so that the text is compared and not the pointers. The lock covers
        // only the search: the result stays usable until the component is deleted.
        if (std::string(comp->getInstanceName()) == instance_name) { return comp; }
      }
    return 0;
  }

  std::vector<RTObject_impl*> Manager::getComponents()
  {
    std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
    // Returned as a copy, so callers can go through it without holding the lock while the list
    // changes.
    return m_components;
  }

  void Manager::deleteComponent(RTObject_impl* comp)
  {
    if (comp == 0) { return; }
    {
      // Keeps other deletions, and the exits in shutdown(), from overlapping with this one.
      std::lock_guard<std::recursive_mutex> deleting(m_deleteMutex);
      FactoryBase* factory(0);
      {
        std::lock_guard<std::recursive_mutex> guard(m_tableMutex);
        // Takes m_tableMutex a second time on this thread, which works because the mutex is
        // recursive.
        unregisterComponent(comp);
        std::map<RTObject_impl*, FactoryBase*>::iterator it(m_componentFactory.find(comp));
        if (it != m_componentFactory.end())
          {
            factory = it->second;
            m_componentFactory.erase(it);
          }
      }
      // The destructor runs after the table lock is released, but still under m_deleteMutex. A
      // component without a recorded factory is only unregistered, not destroyed.
      if (factory != 0) { factory->destroy(comp); }
    }
    // Not under m_deleteMutex: shutdown() joins the timer, which may be
    // waiting for it.
    shutdownIfNoComponents();
  }

  void Manager::deleteComponent(const char* instance_name)
  {
    // An unknown name gives a null component, for which nothing happens.
    deleteComponent(getComponent(instance_name));
  }

  void Manager::shutdownIfNoComponents()
  {
    // Without either key in the configuration the first two tests pass, so deleting the last
    // component ends the process through shutItselfDown(). Only listed components count.
    if (yes(m_config, "manager.shutdown_on_nortcs", true) &&
        !yes(m_config, "manager.is_master", false) &&
        getComponents().empty())
      {
        shutItselfDown("its last component was deleted (manager.shutdown_on_nortcs: YES)");
      }
  }

  // The real manager's own shutdown, run on its timer thread, never
  // completes: the process does not end, and a later shutdown() waits for
  // or crashes on what the first one left.
  void Manager::shutItselfDown(const char* why)
  {
    std::cerr << "RTC::Manager: " << why << "; the manager shuts itself down from its timer"
              << " and 1.1.2 never comes back from that shutdown (start the manager with"
              << " manager.shutdown_on_nortcs: NO and manager.shutdown_auto: NO): aborting"
              << std::endl;
    std::abort();
  }

  void Manager::cleanupComponents()
  {
    std::vector<RTObject_impl*> finalized;
    {
      std::lock_guard<std::mutex> guard(m_finalizedMutex);
      // The queue is swapped out so that the deletions run without m_finalizedMutex. A component
      // that finishes meanwhile is queued for the next round instead of blocking in
      // notifyFinalized().
      finalized.swap(m_finalized);
    }
    for (RTObject_impl* comp : finalized) { deleteComponent(comp); }
  }

  void Manager::notifyFinalized(RTObject_impl* comp)
  {
    std::lock_guard<std::mutex> guard(m_finalizedMutex);
    // Only queued here, so the object still exists when this returns; cleanupComponents() deletes
    // it later.
    m_finalized.push_back(comp);
  }

  CORBA::ORB_ptr Manager::getORB()
  {
    // The reference is lent, not counted: a caller that keeps it must duplicate it and must not
    // release this one.
    return m_pORB.in();
  }

  PortableServer::POA_ptr Manager::getPOA()
  {
    // The lock is for shutdown(), which empties m_pPOA from another thread; after that the result
    // is nil. It is lent like the ORB's.
    std::lock_guard<std::mutex> guard(m_poaMutex);
    return m_pPOA.in();
  }

  PortableServer::POAManager_ptr Manager::getPOAManager()
  {
    return m_pPOAManager.in();
  }

  coil::Properties& Manager::getConfig()
  {
    // This is the live configuration, not a copy. A change to manager.shutdown_on_nortcs counts at
    // the next deletion, while timerLoop() reads its settings once, when it starts.
    return m_config;
  }
}
