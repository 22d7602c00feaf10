#pragma once

namespace UI {

class WindowFactory;

/// Registers the product's widget kinds with a canvas's factory, so that its layouts can create them by
/// name and saved layouts keep those names. A name the factory knows already (a canvas kind of the same
/// name, or an earlier call) keeps its first registration. Call after the canvas's own kinds and the
/// product fonts are in place and before the product palette is installed. UI thread.
void registerLoomcraftWidgetKinds(WindowFactory& factory);

} // namespace UI
