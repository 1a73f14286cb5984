// Small fixtures shared by the base-runtime tests.
#ifndef PCIE_BASE_TEST_THREAD_H
#define PCIE_BASE_TEST_THREAD_H

#include "BaseThread.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace pcie_base_test {

// Upper bound for anything a test waits for; reaching it means the test failed.
constexpr std::chrono::seconds kBound{10};

// A one-way flag another thread can wait for, with a bound.
class Event {
public:
    void set()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }
    bool waitFor(std::chrono::milliseconds timeout = kBound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// A CBaseThread running a callable; joins before its members go, as derived threads must.
class FunctionThread : public Brantel::CBaseThread {
public:
    FunctionThread(const char* name, int stackSize, std::function<void(FunctionThread&)> body)
        : Brantel::CBaseThread(name, stackSize), m_body(std::move(body))
    {
    }
    // The default stack.
    FunctionThread(const char* name, std::function<void(FunctionThread&)> body)
        : FunctionThread(name, 0, std::move(body))
    {
    }
    ~FunctionThread() override { wait(0); }

    void run() override { m_body(*this); }
    // Remembers what reached the handler, then handles it as every thread does.
    void handleException(const std::exception& e) override
    {
        m_handled = e.what();
        Brantel::CBaseThread::handleException(e);
    }

    // What the last handled exception said; read it once the thread has ended.
    std::string handled() const { return m_handled; }
    int stackSize() const { return m_StackSize; }
    void* stackAddress() const { return m_StackAddr; }

private:
    std::function<void(FunctionThread&)> m_body;
    std::string m_handled;
};

}  // namespace pcie_base_test

#endif
