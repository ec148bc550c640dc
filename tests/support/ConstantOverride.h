#pragma once

namespace TestSupport {

// The constant holds value until the end of the scope.
template <typename T> class ConstantOverride
{
public:
    ConstantOverride(T& constant, T value) : constant(constant), saved(constant) { constant = value; }
    ~ConstantOverride() { constant = saved; }
    ConstantOverride(const ConstantOverride&) = delete;
    ConstantOverride& operator=(const ConstantOverride&) = delete;

private:
    T& constant;
    T saved;
};

} // namespace TestSupport
