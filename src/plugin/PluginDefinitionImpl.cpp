/*
 * Defines the two answers that are not literals in the class: a host query and a build-time macro.
 */
#include "plugin/PluginDefinitionImpl.h"

#include "plugin/HostEnvironment.h"

#ifndef TESSALY_ANALYTICS_PROPERTY_ID
#define TESSALY_ANALYTICS_PROPERTY_ID ""
#endif

bool PluginDefinitionImpl::getHostFlag() const { return HostEnvironment::hostHasFlag(); }

String PluginDefinitionImpl::getAnalyticsPropertyId() const { return TESSALY_ANALYTICS_PROPERTY_ID; }
