// -*- C++ -*-
// Execution context running its members on a thread of its own at its rate;
// also the common state machine and member bookkeeping of the externally
// triggered contexts derived from it.
#ifndef RTC_PERIODICEXECUTIONCONTEXT_H
#define RTC_PERIODICEXECUTIONCONTEXT_H

#include <rtm/RTC.h>
#include <rtm/ExecutionContextBase.h>
#include <coil/Task.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace RTC
{
  class Manager;

  class PeriodicExecutionContext
    : public virtual ExecutionContextBase,
      public coil::Task
  {
  public:
    // Rate 1 000 000 Hz until set_rate().
    PeriodicExecutionContext();
    PeriodicExecutionContext(OpenRTM::DataFlowComponent_ptr owner, double rate = 1000.0);
    virtual ~PeriodicExecutionContext();

    // Own reference, not duplicated.
    virtual ExecutionContextService_ptr getObjRef();

    virtual int open(void* args);
    virtual int svc();
    virtual int close(unsigned long flags);

    virtual CORBA::Boolean is_running() throw (CORBA::SystemException);
    virtual ReturnCode_t start() throw (CORBA::SystemException);
    virtual ReturnCode_t stop() throw (CORBA::SystemException);
    virtual CORBA::Double get_rate() throw (CORBA::SystemException);
    virtual ReturnCode_t set_rate(CORBA::Double rate) throw (CORBA::SystemException);
    virtual ReturnCode_t activate_component(LightweightRTObject_ptr comp)
      throw (CORBA::SystemException);
    virtual ReturnCode_t deactivate_component(LightweightRTObject_ptr comp)
      throw (CORBA::SystemException);
    virtual ReturnCode_t reset_component(LightweightRTObject_ptr comp)
      throw (CORBA::SystemException);
    virtual LifeCycleState get_component_state(LightweightRTObject_ptr comp)
      throw (CORBA::SystemException);
    virtual ExecutionKind get_kind() throw (CORBA::SystemException);
    virtual ReturnCode_t add_component(LightweightRTObject_ptr comp) throw (CORBA::SystemException);
    virtual RTC::ReturnCode_t bindComponent(RTObject_impl* rtc);
    virtual ReturnCode_t remove_component(LightweightRTObject_ptr comp)
      throw (CORBA::SystemException);
    virtual ExecutionContextProfile* get_profile() throw (CORBA::SystemException);

  protected:
    // One pass of every member's state machine, owner first, in the caller's
    // thread. Takes no lock while a component callback runs.
    void invokeWorker();
    // Ends the thread for good; every derived destructor calls it before its
    // own members go.
    void stopWorker();

    std::mutex m_mutex;
    // Wakes the thread on start, stop, rate change, tick and destruction.
    std::condition_variable m_cond;
    bool m_running;
    bool m_quit;
    bool m_ticked;
    double m_rate;

  private:
    struct Member;
    typedef std::vector<std::shared_ptr<Member> > MemberList;

    void activateServant();
    // The current member list; replaced, never modified, on membership
    // changes, so a pass runs without holding m_mutex.
    std::shared_ptr<const MemberList> members();
    std::shared_ptr<Member> findMember(LightweightRTObject_ptr comp);
    void appendMember(const std::shared_ptr<Member>& member);
    static void runMember(Member& member);

    std::shared_ptr<const MemberList> m_members;
    ExecutionContextProfile m_profile;
    ExecutionContextService_var m_ref;
  };
}

extern "C"
{
  void PeriodicExecutionContextInit(RTC::Manager* manager);
}

#endif // RTC_PERIODICEXECUTIONCONTEXT_H
