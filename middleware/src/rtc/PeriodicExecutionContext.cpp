// Periodic execution context and the member state machine shared by every
// built-in context.
#include <rtm/RTC.h>
#include <rtm/PeriodicExecutionContext.h>
#include <rtm/Manager.h>
#include <rtm/ManagerConfig.h>
#include <rtm/RTObject.h>
#include <coil/Time.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace RTC
{
  // One component's entry in a context. ref, dfc, rtobj and id are filled in before the entry
  // joins the list and are not changed afterwards, so they are read without a lock; mutex guards
  // only current and next.
  struct PeriodicExecutionContext::Member
  {
    LightweightRTObject_var ref;
    OpenRTM::DataFlowComponent_var dfc;
    RTObject_var rtobj;
    ExecutionContextHandle_t id;
    std::mutex mutex;
    // Written by runMember alone, once a transition is done. Everyone else asks for a change
    // through next.
    LifeCycleState current;
    LifeCycleState next;

    Member() : id(-1), current(INACTIVE_STATE), next(INACTIVE_STATE) {}

    LifeCycleState currentState()
    {
      std::lock_guard<std::mutex> guard(mutex);
      return current;
    }
    void setNext(LifeCycleState state)
    {
      std::lock_guard<std::mutex> guard(mutex);
      next = state;
    }
  };

  namespace
  {
    // A callback on a component that no longer answers counts as a failure;
    // nothing may escape into the worker thread.
    template <class Call>
    ReturnCode_t callComponent(Call call)
    {
      try
        {
          return call();
        }
      catch (...)
        {
          return RTC_ERROR;
        }
    }
  }

  // The context starts stopped, with a default rate of 1000000 cycles per second, which is a
  // period of one microsecond. No thread is started here; that is left to open or start.
  PeriodicExecutionContext::PeriodicExecutionContext()
    : m_running(false), m_quit(false), m_ticked(false), m_rate(1000000.0),
      m_members(std::make_shared<MemberList>())
  {
    m_profile.kind = PERIODIC;
    m_profile.rate = m_rate;
    m_profile.owner = ::RTC::RTObject::_nil();
    activateServant();
  }

  PeriodicExecutionContext::PeriodicExecutionContext(OpenRTM::DataFlowComponent_ptr owner,
                                                     double rate)
    : m_running(false), m_quit(false), m_ticked(false), m_rate(rate > 0.0 ? rate : 1000000.0),
      m_members(std::make_shared<MemberList>())
  {
    m_profile.kind = PERIODIC;
    m_profile.rate = m_rate;
    m_profile.owner = ::RTC::RTObject::_duplicate(owner);
    activateServant();
  }

  // A context does not deactivate its own servant: its owner deactivates it
  // first and deletes it afterwards, or drops the last reference. Deleted
  // while the POA still holds it (still activated, or a call still running
  // in it), the real one leaves the POA a dangling servant.
  PeriodicExecutionContext::~PeriodicExecutionContext()
  {
    // The worker has to be out of svc before the members it uses are destroyed.
    stopWorker();
    if (_refcount_value() > 1)
      {
        std::cerr << "RTC::PeriodicExecutionContext: a servant has been deleted that is still"
                  << " activated (deactivate it in the manager's POA first, and let a call"
                  << " still running in it return): aborting" << std::endl;
        std::abort();
      }
  }

  // Activation makes the POA hold a reference to this servant, which is what the count check in
  // the destructor looks for. _narrow returns a new reference that m_ref owns, so obj can release
  // its own on return.
  void PeriodicExecutionContext::activateServant()
  {
    PortableServer::POA_ptr poa(Manager::instance().getPOA());
    PortableServer::ObjectId_var oid = poa->activate_object(this);
    CORBA::Object_var obj = poa->id_to_reference(oid.in());
    m_ref = ::RTC::ExecutionContextService::_narrow(obj.in());
  }

  void PeriodicExecutionContext::stopWorker()
  {
    {
      // Setting m_quit under the mutex keeps the wake-up from being lost between svc testing the
      // flag and starting to wait.
      std::lock_guard<std::mutex> guard(m_mutex);
      m_quit = true;
    }
    m_cond.notify_all();
    wait();
  }

  // The reference is lent, not duplicated: callers must not release it, and must duplicate it to
  // keep it.
  ExecutionContextService_ptr PeriodicExecutionContext::getObjRef()
  {
    return m_ref.in();
  }

  int PeriodicExecutionContext::open(void*)
  {
    activate();
    return 0;
  }

  int PeriodicExecutionContext::close(unsigned long)
  {
    return 0;
  }

  // Worker loop. It sleeps while the context is stopped and otherwise runs one pass per period,
  // measured from the start of the pass. At a rate of 1000 the period is 1 ms: a pass of 0.3 ms is
  // followed by a wait of about 0.7 ms, while one of 1.5 ms is followed at once by the next.
  // Missed cycles are not made up.
  int PeriodicExecutionContext::svc()
  {
    typedef std::chrono::steady_clock Clock;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit)
      {
        if (!m_running)
          {
            m_cond.wait(lock);
            continue;
          }
        Clock::time_point begin(Clock::now());
        // Run the pass unlocked: invokeWorker takes m_mutex itself through members(), and
        // component callbacks may call back into this context.
        lock.unlock();
        invokeWorker();
        lock.lock();
        // The period is re-read on every wake-up, so set_rate takes effect
        // within the current cycle.
        while (!m_quit && m_running)
          {
            Clock::time_point end(begin + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(1.0 / m_rate)));
            if (Clock::now() >= end) { break; }
            m_cond.wait_until(lock, end);
          }
      }
    return 0;
  }

  // Hands out a snapshot of the member list. appendMember and remove_component never alter a
  // published list but swap in a new one, so a caller can walk its snapshot without holding
  // m_mutex. The Member objects are shared between snapshots, so state changes are seen through
  // all of them.
  std::shared_ptr<const PeriodicExecutionContext::MemberList>
  PeriodicExecutionContext::members()
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_members;
  }

  // Returns an empty pointer for a nil reference or a component that is not a member. An exception
  // while comparing skips that one member and the search goes on.
  std::shared_ptr<PeriodicExecutionContext::Member>
  PeriodicExecutionContext::findMember(LightweightRTObject_ptr comp)
  {
    if (CORBA::is_nil(comp)) { return std::shared_ptr<Member>(); }
    std::shared_ptr<const MemberList> list(members());
    for (const std::shared_ptr<Member>& member : *list)
      {
        try
          {
            if (member->ref->_is_equivalent(comp)) { return member; }
          }
        catch (...)
          {
          }
      }
    return std::shared_ptr<Member>();
  }

  void PeriodicExecutionContext::appendMember(const std::shared_ptr<Member>& member)
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    std::shared_ptr<MemberList> list(std::make_shared<MemberList>(*m_members));
    list->push_back(member);
    m_members = list;
  }

  // Advances one member by one pass: either a transition or the regular action of its state, not
  // both. For example, with current inactive and next active, the first pass calls on_activated
  // and the second on_execute. If on_activated fails, current still becomes active but next is
  // error, so the second pass calls on_deactivated and on_aborting, and the third on_error.
  void PeriodicExecutionContext::runMember(Member& m)
  {
    LifeCycleState current, next;
    {
      // The lock covers only the copy. It must not be held during callbacks, since a component may
      // call methods that lock the same member, such as get_component_state.
      std::lock_guard<std::mutex> guard(m.mutex);
      current = m.current;
      next = m.next;
    }
    OpenRTM::DataFlowComponent_ptr dfc(m.dfc.in());
    const ExecutionContextHandle_t id(m.id);
    if (next != current)
      {
        // Exit action of the state being left.
        if (current == ACTIVE_STATE)
          {
            callComponent([&] { return dfc->on_deactivated(id); });
          }
        else if (current == ERROR_STATE)
          {
            if (callComponent([&] { return dfc->on_reset(id); }) != RTC_OK)
              {
                m.setNext(ERROR_STATE);
              }
          }
        {
          // Read next again, since a failed on_reset, or a request made during the exit action,
          // may have changed it. After a failed reset it equals current, and the member stays in
          // the error state.
          std::lock_guard<std::mutex> guard(m.mutex);
          next = m.next;
        }
        if (next == current) { return; }
        // Entry action of the state being entered.
        if (next == ACTIVE_STATE)
          {
            if (callComponent([&] { return dfc->on_activated(id); }) != RTC_OK)
              {
                m.setNext(ERROR_STATE);
              }
          }
        else if (next == ERROR_STATE)
          {
            callComponent([&] { return dfc->on_aborting(id); });
          }
        std::lock_guard<std::mutex> guard(m.mutex);
        // Store the state whose entry action ran and leave m.next alone, so a failure or request
        // recorded meanwhile is picked up by the next pass.
        m.current = next;
        return;
      }
    if (current == ACTIVE_STATE)
      {
        // on_state_update is called only after on_execute succeeds. A failure of either only
        // records the error state; on_aborting follows in the next pass.
        if (callComponent([&] { return dfc->on_execute(id); }) != RTC_OK)
          {
            m.setNext(ERROR_STATE);
          }
        else if (callComponent([&] { return dfc->on_state_update(id); }) != RTC_OK)
          {
            m.setNext(ERROR_STATE);
          }
      }
    else if (current == ERROR_STATE)
      {
        callComponent([&] { return dfc->on_error(id); });
      }
  }

  void PeriodicExecutionContext::invokeWorker()
  {
    std::shared_ptr<const MemberList> list(members());
    for (const std::shared_ptr<Member>& member : *list)
      {
        runMember(*member);
      }
  }

  CORBA::Boolean PeriodicExecutionContext::is_running() throw (CORBA::SystemException)
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_running;
  }

  // Members hear on_startup before m_running is set, so the worker does not begin a pass on
  // account of this start until they have all been called. A member whose on_startup fails or
  // throws does not prevent the start.
  ReturnCode_t PeriodicExecutionContext::start() throw (CORBA::SystemException)
  {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      if (m_running) { return PRECONDITION_NOT_MET; }
    }
    std::shared_ptr<const MemberList> list(members());
    for (const std::shared_ptr<Member>& member : *list)
      {
        OpenRTM::DataFlowComponent_ptr dfc(member->dfc.in());
        ExecutionContextHandle_t id(member->id);
        callComponent([&] { return dfc->on_startup(id); });
      }
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_running = true;
    }
    m_cond.notify_all();
    activate();
    return RTC_OK;
  }

  ReturnCode_t PeriodicExecutionContext::stop() throw (CORBA::SystemException)
  {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      if (!m_running) { return PRECONDITION_NOT_MET; }
      // Cleared before the members are told, so that the worker sees the stop, leaves its timed
      // wait and begins no further pass.
      m_running = false;
    }
    m_cond.notify_all();
    // 1.1.2 catches nothing here: a member that does not answer ends the
    // stop (already marked stopped) with its exception, and the members
    // after it are not told.
    std::shared_ptr<const MemberList> list(members());
    for (const std::shared_ptr<Member>& member : *list)
      {
        member->dfc->on_shutdown(member->id);
      }
    return RTC_OK;
  }

  CORBA::Double PeriodicExecutionContext::get_rate() throw (CORBA::SystemException)
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_rate;
  }

  ReturnCode_t PeriodicExecutionContext::set_rate(CORBA::Double rate) throw (CORBA::SystemException)
  {
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0.0)) { return BAD_PARAMETER; }
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_rate = rate;
      m_profile.rate = rate;
    }
    // Wakes svc to work out the end of the cycle anew. Going from rate 1 to 10 when 0.3 s have
    // passed moves the end to 0.1 s, already over, so the next pass starts at once.
    m_cond.notify_all();
    std::shared_ptr<const MemberList> list(members());
    for (const std::shared_ptr<Member>& member : *list)
      {
        OpenRTM::DataFlowComponent_ptr dfc(member->dfc.in());
        ExecutionContextHandle_t id(member->id);
        callComponent([&] { return dfc->on_rate_changed(id); });
      }
    return RTC_OK;
  }

  // Only records the request: RTC_OK means it was accepted, and on_activated runs in a later pass.
  // Until then current stays inactive, so a repeated call is accepted too.
  ReturnCode_t PeriodicExecutionContext::activate_component(LightweightRTObject_ptr comp)
    throw (CORBA::SystemException)
  {
    std::shared_ptr<Member> member(findMember(comp));
    if (!member) { return BAD_PARAMETER; }
    std::lock_guard<std::mutex> guard(member->mutex);
    if (member->current != INACTIVE_STATE) { return PRECONDITION_NOT_MET; }
    member->next = ACTIVE_STATE;
    return RTC_OK;
  }

  ReturnCode_t PeriodicExecutionContext::deactivate_component(LightweightRTObject_ptr comp)
    throw (CORBA::SystemException)
  {
    std::shared_ptr<Member> member(findMember(comp));
    if (!member) { return BAD_PARAMETER; }
    {
      // The lock must be released before polling, because runMember needs it to carry out the
      // transition.
      std::lock_guard<std::mutex> guard(member->mutex);
      if (member->current != ACTIVE_STATE) { return PRECONDITION_NOT_MET; }
      member->next = INACTIVE_STATE;
    }
    // Someone else's pass performs the transition; poll for it. The sleep
    // follows the rate at the start of the call only, and a sleep below one
    // microsecond is a usleep(0), which still costs a timer wake-up.
    const unsigned int sleeptime(quillon::mw::deactivationSleep(get_rate()));
    // With deactivationPolls at 3, the state is checked four times with three sleeps between, and
    // the fourth check returns RTC_ERROR if the member is still active. The request is not
    // withdrawn then, so a later pass can still deactivate it.
    for (int poll(0); member->currentState() == ACTIVE_STATE; ++poll)
      {
        if (poll == quillon::mw::deactivationPolls) { return RTC_ERROR; }
        coil::usleep(sleeptime);
      }
    return RTC_OK;
  }

  // Accepted only in the error state. The result of on_reset is not reported here: if it fails,
  // runMember keeps the member in the error state, which get_component_state then shows.
  ReturnCode_t PeriodicExecutionContext::reset_component(LightweightRTObject_ptr comp)
    throw (CORBA::SystemException)
  {
    std::shared_ptr<Member> member(findMember(comp));
    if (!member) { return BAD_PARAMETER; }
    std::lock_guard<std::mutex> guard(member->mutex);
    if (member->current != ERROR_STATE) { return PRECONDITION_NOT_MET; }
    member->next = INACTIVE_STATE;
    return RTC_OK;
  }

  LifeCycleState PeriodicExecutionContext::get_component_state(LightweightRTObject_ptr comp)
    throw (CORBA::SystemException)
  {
    std::shared_ptr<Member> member(findMember(comp));
    // CREATED_STATE stands for a component that is not a member here, a nil reference included.
    if (!member) { return CREATED_STATE; }
    return member->currentState();
  }

  ExecutionKind PeriodicExecutionContext::get_kind() throw (CORBA::SystemException)
  {
    return PERIODIC;
  }

  // Adds a component through its CORBA reference. It must narrow to both DataFlowComponent, for
  // the callbacks, and RTObject, for the profile. Any exception, such as one from attach_context,
  // is reported as BAD_PARAMETER.
  ReturnCode_t PeriodicExecutionContext::add_component(LightweightRTObject_ptr comp)
    throw (CORBA::SystemException)
  {
    if (CORBA::is_nil(comp)) { return BAD_PARAMETER; }
    try
      {
        std::shared_ptr<Member> member(std::make_shared<Member>());
        member->dfc = OpenRTM::DataFlowComponent::_narrow(comp);
        member->rtobj = ::RTC::RTObject::_narrow(comp);
        if (CORBA::is_nil(member->dfc.in()) || CORBA::is_nil(member->rtobj.in()))
          {
            return BAD_PARAMETER;
          }
        member->ref = ::RTC::LightweightRTObject::_duplicate(comp);
        // The id must be known before appendMember publishes the entry, because the worker passes
        // it to every callback.
        member->id = member->dfc->attach_context(m_ref.in());
        appendMember(member);
        // Taken only after appendMember, which locks the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(m_mutex);
        CORBA::ULong len(m_profile.participants.length());
        m_profile.participants.length(len + 1);
        // Assigning a raw reference to a sequence element hands over ownership, hence the
        // duplicate.
        m_profile.participants[len] = ::RTC::RTObject::_duplicate(member->rtobj.in());
        return RTC_OK;
      }
    catch (...)
      {
        return BAD_PARAMETER;
      }
  }

  // Counterpart of add_component for a local component: it becomes the owner in the profile and is
  // not added to the participants.
  ReturnCode_t PeriodicExecutionContext::bindComponent(RTObject_impl* rtc)
  {
    if (rtc == 0) { return BAD_PARAMETER; }
    ExecutionContextHandle_t id(rtc->bindContext(m_ref.in()));
    // Valid ids run from 0 to ECOTHER_OFFSET - 1; anything else leaves the member list and the
    // profile untouched.
    if (id < 0 || id >= ECOTHER_OFFSET) { return RTC_ERROR; }
    std::shared_ptr<Member> member(std::make_shared<Member>());
    member->ref = ::RTC::LightweightRTObject::_duplicate(rtc->getObjRef());
    member->dfc = OpenRTM::DataFlowComponent::_narrow(rtc->getObjRef());
    member->rtobj = ::RTC::RTObject::_duplicate(rtc->getObjRef());
    member->id = id;
    appendMember(member);
    std::lock_guard<std::mutex> guard(m_mutex);
    m_profile.owner = ::RTC::RTObject::_duplicate(rtc->getObjRef());
    return RTC_OK;
  }

  ReturnCode_t PeriodicExecutionContext::remove_component(LightweightRTObject_ptr comp)
    throw (CORBA::SystemException)
  {
    std::shared_ptr<Member> member(findMember(comp));
    if (!member) { return BAD_PARAMETER; }
    try
      {
        member->dfc->detach_context(member->id);
      }
    catch (...)
      {
        // A component that is gone is dropped all the same.
      }
    std::lock_guard<std::mutex> guard(m_mutex);
    // Build a new list rather than erase in place: a pass under way may be walking the old one,
    // which its snapshot keeps alive, along with the removed member, until that pass ends.
    std::shared_ptr<MemberList> list(std::make_shared<MemberList>());
    for (const std::shared_ptr<Member>& m : *m_members)
      {
        if (m != member) { list->push_back(m); }
      }
    m_members = list;
    RTCList& parts(m_profile.participants);
    // Removes the first matching participant by moving the later ones down: from A, B, C without
    // B, C moves to index 1 and the length becomes 2. With no match, as for a component that was
    // only bound, the list stays as it is.
    for (CORBA::ULong i(0); i < parts.length(); ++i)
      {
        bool same(false);
        try { same = parts[i]->_is_equivalent(member->rtobj.in()); }
        catch (...) {}
        if (!same) { continue; }
        for (CORBA::ULong j(i + 1); j < parts.length(); ++j)
          {
            parts[j - 1] = ::RTC::RTObject::_duplicate(parts[j].in());
          }
        parts.length(parts.length() - 1);
        break;
      }
    return RTC_OK;
  }

  ExecutionContextProfile* PeriodicExecutionContext::get_profile() throw (CORBA::SystemException)
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The caller owns the returned copy. It is made under the lock, so rate, owner and
    // participants belong together.
    return new ExecutionContextProfile(m_profile);
  }
}

// Makes the type available to the manager by name, with the create and delete functions registered
// as a pair for the same class.
void PeriodicExecutionContextInit(RTC::Manager* manager)
{
  manager->registerECFactory("PeriodicExecutionContext",
                             RTC::ECCreate<RTC::PeriodicExecutionContext>,
                             RTC::ECDelete<RTC::PeriodicExecutionContext>);
}
