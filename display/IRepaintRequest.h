#pragma once

/// A window that can be asked to paint itself anew, whole.
class IRepaintRequest {
public:
    virtual ~IRepaintRequest() = default;
    virtual void RequestRepaint() = 0;
};
