// yasper::ptr - a counted pointer.
//
// Every pointer that shares an object shares one heap-allocated use count;
// the release that brings the count to zero frees the count and then deletes
// the object. Dereferencing an empty pointer throws a heap-allocated
// yasper::NullPointerException by pointer.
//
// Requests are held at the same time by the caller's call wrapper and by the
// client's request table, whose copies are made and dropped on the worker
// thread; the count is therefore atomic, so that increments and the
// decrement-and-test of two threads never get lost. The pointer objects
// themselves are not shared between threads: each thread holds its own copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

namespace yasper {

struct NullPointerException : public std::exception {
    NullPointerException() noexcept {}
    ~NullPointerException() override {}
    const char* what() const noexcept override { return "[Yasper Exception] Attempted to dereference null pointer"; }
};

struct RefCounter {
    explicit RefCounter(std::int32_t initial) : count(initial) {}
    std::atomic<std::int32_t> count;
};

template <typename T>
class ptr {
public:
    typedef T element_type;

    ptr() : rawPtr(nullptr), counter(nullptr) {}

    template <typename X>
    explicit ptr(X* raw, RefCounter* c = nullptr) : rawPtr(nullptr), counter(nullptr)
    {
        if (raw == nullptr) {
            return;
        }
        rawPtr = static_cast<T*>(raw);
        if (c != nullptr) {
            Acquire(c);
        } else {
            counter = new RefCounter(1);
        }
    }

    ptr(const ptr<T>& other) : rawPtr(nullptr), counter(nullptr)
    {
        Acquire(other.counter);
        rawPtr = other.rawPtr;
    }

    // Conversion from a pointer to another type, without a run-time type
    // check. An empty source raises NullPointerException.
    template <typename X>
    ptr(const ptr<X>& other) : rawPtr(nullptr), counter(nullptr)
    {
        T* raw = static_cast<T*>(other.GetRawPointer());
        Acquire(other.counter);
        rawPtr = raw;
    }

    ~ptr() { Release(); }

    // A pointer to another pointee type that shares this pointer's count.
    template <typename X>
    operator ptr<X>()
    {
        return ptr<X>(static_cast<X*>(rawPtr), counter);
    }

    ptr& operator=(const ptr<T>& other)
    {
        if (this != &other) {
            Release();
            Acquire(other.counter);
            rawPtr = other.rawPtr;
        }
        return *this;
    }

    template <typename X>
    ptr& operator=(X* raw)
    {
        if (raw != nullptr) {
            Release();
            counter = new RefCounter(1);
            rawPtr = static_cast<T*>(raw);
        }
        return *this;
    }

    template <typename X>
    bool operator==(X* p) const
    {
        if (p == nullptr) {
            return !IsValid();
        }
        return equals(p);
    }

    bool operator==(std::nullptr_t) const { return !IsValid(); }

    bool operator!() const { return !IsValid(); }

    T* operator->() const { return GetRawPointer(); }
    T& operator*() const { return *GetRawPointer(); }

    T* GetRawPointer() const
    {
        if (rawPtr == nullptr) {
            throw new NullPointerException;
        }
        return rawPtr;
    }

    T* get() const { return rawPtr; }
    operator T*() const { return rawPtr; }

    bool IsValid() const { return counter != nullptr && rawPtr != nullptr; }

    template <typename X>
    bool equals(X* p) const
    {
        return GetRawPointer() == p;
    }

    void Release()
    {
        if (counter != nullptr) {
            if (counter->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                delete counter;
                if (rawPtr != nullptr) {
                    delete rawPtr;
                }
            }
        }
        counter = nullptr;
        rawPtr = nullptr;
    }

    void Acquire(RefCounter* c)
    {
        counter = c;
        if (c != nullptr) {
            c->count.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // Current use count; 0 for an empty pointer. For tests and diagnostics.
    std::int32_t useCount() const { return counter != nullptr ? counter->count.load() : 0; }

private:
    template <typename Y>
    friend class ptr;

    T* rawPtr;
    RefCounter* counter;
};

}  // namespace yasper
