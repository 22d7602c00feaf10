/*
 * Emits from the destructor body, while the signal member still exists.
 */
#include "base/DestructorObserver.h"

DestructorObserver::~DestructorObserver() { destroyed_.emit(); }
