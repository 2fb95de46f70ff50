#pragma once

#include <memory>
#include <utility>

// The common type of actions and sequences: what a queue holds and what OperationCompleted passes.
class FTPObject
{
public:
    virtual ~FTPObject() = default;

    // Raises the object's Initialize event once. MakeFTP calls it right after construction, since a
    // C++ constructor cannot reach the subclass's handler.
    virtual void Construct() { }
};

using FTPObjectPtr = std::shared_ptr<FTPObject>;

// Makes an action or sequence and raises its Initialize event, as the constructor of each does.
template<typename T, typename... Args> std::shared_ptr<T> MakeFTP(Args &&...args)
{
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    object->Construct();
    return object;
}
