#pragma once
// Base of every process-wide service: T derives from singleton<T> and is reached through
// singleton<T>::instance(), which creates it on first use under a per-class lock (the constructor
// runs once even when threads race). Instances are destroyed at process exit in the reverse order
// of their creation; a use after that throws std::runtime_error "dead reference detected.".
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace core {

template <class T>
class singleton {
public:
    virtual ~singleton() = default;

    // Returns a reference of the caller's own, taken under the class's lock: the process's
    // reference may be dropped at exit (release) while another thread still works with the
    // instance, which then lives until that thread lets go of its copy.
    static std::shared_ptr<T> instance() {
        std::lock_guard<std::mutex> guard(lock());
        if (!holder()) {
            if (destroyed_) {
                throw std::runtime_error("dead reference detected.");
            }
            holder() = std::shared_ptr<T>(new T, &singleton::destroy_instance);
            std::atexit(&singleton::release);
        }
        return holder();
    }

protected:
    singleton() = default;

    // Drops the process's reference; the instance goes once every copy of the pointer is gone.
    static void release() {
        std::shared_ptr<T> last;
        {
            std::lock_guard<std::mutex> guard(lock());
            last.swap(holder());
        }
    }

private:
    static void destroy_instance(T* object) {
        delete object;
        std::lock_guard<std::mutex> guard(lock());
        destroyed_ = true;
    }

    // Kept on the heap and never destroyed, so that a late caller finds an empty holder rather
    // than a destroyed object.
    static std::shared_ptr<T>& holder() {
        static auto* const h = new std::shared_ptr<T>();
        return *h;
    }
    static std::mutex& lock() {
        static auto* const m = new std::mutex();
        return *m;
    }

    static inline bool destroyed_ = false;
};

}  // namespace core
