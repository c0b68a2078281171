/*
 * Tests yasper::ptr, a reference-counted pointer: copies share one count, and the object is
 * deleted once, on the last release. An empty pointer returns null from get() and its cast, but
 * throws from dereference, GetRawPointer, comparison with a non-null raw pointer and the
 * converting constructor. The exception is a heap-allocated NullPointerException, and the catcher
 * must delete it. Tracked counts its own deletions through an int the test owns, and
 * nullPointerMessage turns a throw into its text.
 */
#include <gtest/gtest.h>

#include <string>

#include "yasper.h"

namespace {

// Records its own deletion, and whether the count was already freed then.
struct Tracked {
    explicit Tracked(int* deletions) : deletions(deletions) {}
    // Virtual, so a Derived held through ptr<Tracked> is destroyed through the base and still
    // counted.
    virtual ~Tracked() { ++*deletions; }
    int* deletions;
};

struct Derived : Tracked {
    using Tracked::Tracked;
};

template <typename F>
std::string nullPointerMessage(F f)
{
    try {
        f();
    } catch (yasper::NullPointerException* e) {
        std::string text = e->what();
        delete e;
        return text;
    }
    return "(nothing thrown)";
}

const char* const kNullMessage = "[Yasper Exception] Attempted to dereference null pointer";

}  // namespace

TEST(CountedPointer, SharedObjectIsDeletedOnceOnTheLastRelease)
{
    int deletions = 0;
    {
        yasper::ptr<Tracked> a(new Tracked(&deletions));
        yasper::ptr<Tracked> b(a);
        yasper::ptr<Tracked> c;
        c = b;
        // a, b and c share one count.
        EXPECT_EQ(a.useCount(), 3);
        // Release empties a alone and lowers the shared count from 3 to 2.
        a.Release();
        EXPECT_FALSE(a.IsValid());
        EXPECT_EQ(b.useCount(), 2);
        EXPECT_EQ(b.get(), c.get());
        b.Release();
        // c is now the only holder, so nothing has been deleted yet.
        EXPECT_EQ(deletions, 0);
        EXPECT_NE(c.get(), nullptr) << "the last holder still reaches the object";
    }
    // c's destruction at the end of the scope was the last release.
    EXPECT_EQ(deletions, 1);
}

TEST(CountedPointer, NullRawPointerWithCounterStaysEmptyAndLeavesTheCount)
{
    yasper::RefCounter counter(5);
    // The counter starts at 5; a null raw pointer is not adopted, so the count is not touched.
    yasper::ptr<Tracked> p(static_cast<Tracked*>(nullptr), &counter);
    EXPECT_FALSE(p.IsValid());
    EXPECT_TRUE(p == nullptr);
    EXPECT_EQ(counter.count.load(), 5);
}

TEST(CountedPointer, AssignmentRules)
{
    int deletions = 0;
    yasper::ptr<Tracked> p(new Tracked(&deletions));
    yasper::ptr<Tracked> same(p);

    // Self-assignment and assignment of a sharing copy keep the count.
    yasper::ptr<Tracked>& alias = p;
    p = alias;
    EXPECT_EQ(p.useCount(), 2);
    p = same;
    EXPECT_EQ(p.useCount(), 2);

    // A null raw pointer changes nothing.
    p = static_cast<Tracked*>(nullptr);
    // p still holds its object and the count is still 2.
    EXPECT_TRUE(p.IsValid());
    EXPECT_EQ(p.useCount(), 2);

    // A new raw object releases the old one and starts a count of 1.
    same.Release();
    Tracked* fresh = new Tracked(&deletions);
    // After same.Release() the old count is 1, so assigning a new raw object deletes the old one.
    p = fresh;
    EXPECT_EQ(deletions, 1) << "the old object had no other holder";
    EXPECT_EQ(p.useCount(), 1);
    EXPECT_EQ(p.get(), fresh);
}

TEST(CountedPointer, ComparisonWithNull)
{
    int deletions = 0;
    yasper::ptr<Tracked> empty;
    yasper::ptr<Tracked> valid(new Tracked(&deletions));
    EXPECT_TRUE(empty == nullptr);
    EXPECT_FALSE(valid == nullptr);
    EXPECT_TRUE(!empty);
    EXPECT_FALSE(!valid);
    EXPECT_TRUE(valid == valid.get());
    Tracked other(&deletions);
    // Comparing an empty pointer with nullptr is allowed, but comparing it with a non-null raw
    // pointer throws.
    EXPECT_EQ(nullPointerMessage([&] { (void)(empty == &other); }), kNullMessage);
}

TEST(CountedPointer, DereferencingAnEmptyPointerThrowsAHeapException)
{
    yasper::ptr<Tracked> empty;
    EXPECT_EQ(nullPointerMessage([&] { (void)empty->deletions; }), kNullMessage);
    // GetRawPointer throws on an empty pointer, whereas get() and the cast below return null.
    EXPECT_EQ(nullPointerMessage([&] { (void)empty.GetRawPointer(); }), kNullMessage);
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_EQ(static_cast<Tracked*>(empty), nullptr);
}

TEST(CountedPointer, ConversionsBetweenPointeeTypesShareTheCount)
{
    int deletions = 0;
    {
        yasper::ptr<Derived> derived(new Derived(&deletions));
        yasper::ptr<Tracked> base = derived.operator yasper::ptr<Tracked>();
        EXPECT_EQ(derived.useCount(), 2);
        const yasper::ptr<Tracked>& constBase = base;
        // Constructing from the base pointer joins the same count, which rises to 3.
        yasper::ptr<Derived> back(constBase);
        EXPECT_EQ(derived.useCount(), 3);
        EXPECT_EQ(back.get(), derived.get());
    }
    // Three holders, one deletion.
    EXPECT_EQ(deletions, 1);

    // An empty pointer converts to an empty pointer through the conversion,
    // but raises through the converting constructor.
    yasper::ptr<Derived> empty;
    yasper::ptr<Tracked> converted = empty.operator yasper::ptr<Tracked>();
    EXPECT_FALSE(converted.IsValid());
    const yasper::ptr<Tracked>& constConverted = converted;
    EXPECT_EQ(nullPointerMessage([&] { yasper::ptr<Derived> fromEmpty(constConverted); }), kNullMessage);
}
