"""`tessaly edit` as a screen reader sees it: through the desktop's accessibility bus and registry, read with
the desktop's own client library. Runs under its own session bus and X server:

    tests/support/with-xvfb --no-gl dbus-run-session -- python3 tests/system/screen_reader_test.py BUILD_DIR
"""

import json
import os
import signal
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

# The client must find the accessibility bus of this session, not one named from outside it.
os.environ.pop("AT_SPI_BUS_ADDRESS", None)

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

BUILD = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build")
TESSALY = os.path.join(BUILD, "tessaly")
PRESETS = os.path.join(BUILD, "Tessaly", "Content", "Presets")
# Only a bound: under the sanitizers the editor takes many times longer to come up.
WAIT_SECONDS = 60.0


def pump(seconds):
    """Lets the client library take in what the buses sent for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.01)


def until(condition, seconds=WAIT_SECONDS):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        pump(0.05)
    return condition()


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def set_status(enabled):
    """What `gsettings set org.gnome.desktop.interface toolkit-accessibility` does on a desktop."""
    session_bus().call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                            GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", enabled))),
                            None, Gio.DBusCallFlags.NONE, -1, None)


def accessibility_bus():
    reply = session_bus().call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None)
    return Gio.DBusConnection.new_for_address_sync(
        reply.unpack()[0],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def connected_pids(bus):
    """The processes with a connection to `bus`."""
    names = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                          None, None, Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    pids = set()
    for name in names:
        if name.startswith(":"):
            try:
                pids.add(bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), None,
                                       Gio.DBusCallFlags.NONE, -1, None).unpack()[0])
            except GLib.Error:
                pass  # gone while we asked
    return pids


def bus_call(bus, service, path, interface, method, args=None):
    # Generous: under a sanitizer on a loaded machine an answer can take seconds; a hung editor never answers.
    return bus.call_sync(service, path, interface, method, args, None, Gio.DBusCallFlags.NONE, 30000, None).unpack()


def owner_pid(bus, name):
    return bus_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0]


def desktop_pids(bus):
    """The process behind each application the registry lists, asked afresh (asking starts a registry)."""
    apps = bus_call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible",
                    "GetChildren")[0]
    pids = []
    for name, _ in apps:
        try:
            pids.append(owner_pid(bus, name))
        except GLib.Error:
            pass  # gone while we asked
    return pids


def find_application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Tessaly":
            return app
    return None


def descendant(root, name, role=None):
    found = pyatspi.findDescendant(
        root, lambda node: node.name == name and (role is None or node.getRole() == role))
    if found is None:
        raise AssertionError("no %s named %r" % (role or "object", name))
    return found


def parameter_line(name):
    """`tessaly params NAME`'s line for exactly that parameter."""
    out = subprocess.run([TESSALY, "params", name], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.split("\t")[0] == name:
            return line.split("\t")[1]
    raise AssertionError("tessaly params knows no %r" % name)


class Editor:
    """`tessaly edit` with a home of its own; closing it saves its state, which `state()` reads."""

    def __init__(self, environment_changes=None, unset=()):
        self.returncode = None
        self.home = tempfile.mkdtemp(prefix="tessaly-reader-")
        self.state_file = os.path.join(self.home, "state.bin")
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                   XDG_DATA_HOME=os.path.join(self.home, "data"))
        env.pop("AT_SPI_BUS_ADDRESS", None)
        # The font configuration keeps a few blocks from its start-up for the life of the process; a leak
        # checker in the adapter is told to pass over them, as the test programs' is.
        suppressions = os.path.join(self.home, "leak-checker.supp")
        with open(suppressions, "w") as f:
            f.write("leak:libfontconfig.so\n")
        env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), "suppressions=" + suppressions]))
        env.update(environment_changes or {})
        for name in unset:
            env.pop(name, None)
        self.log = open(os.path.join(self.home, "stderr.txt"), "w")
        self.process = subprocess.Popen([TESSALY, "edit", "--save-state", self.state_file], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log)

    def window_shown(self):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                                 "^Tessaly$"], capture_output=True, text=True)
        return result.stdout.split()[0] if result.returncode == 0 and result.stdout.split() else None

    def close(self):
        """Ends the session as Ctrl-C does and answers its saved state."""
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.returncode = self.process.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()  # a hung editor is a failure, and must not outlive the test
            self.process.wait()
            raise
        finally:
            self.log.close()
        try:
            with open(self.state_file, "rb") as f:
                data = f.read()
            return json.loads(zlib.decompress(data[4:])) if data else None
        except FileNotFoundError:
            return None
        finally:
            shutil.rmtree(self.home, ignore_errors=True)


def element_value(state, element, parameter):
    return state["DSP State"]["Value"]["DSP Elements"]["Value"][element]["Value"][parameter]["Value"]


class TurnedOff(unittest.TestCase):
    """Without assistive technology the editor costs the desktop nothing, and follows the switch."""

    def test_with_no_bus_named_the_editor_opens_and_connects_to_nothing(self):
        session = session_bus()
        editor = Editor(unset=("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"))
        try:
            self.assertTrue(until(editor.window_shown), "the editor opens its window")
            pump(1.0)
            self.assertIsNone(editor.process.poll())
            self.assertNotIn(editor.process.pid, connected_pids(session))
            self.assertNotIn(editor.process.pid, connected_pids(accessibility_bus()))
        finally:
            editor.close()
        self.assertEqual(editor.returncode, 0)

    def test_the_application_comes_and_goes_with_the_desktop_setting(self):
        set_status(False)
        editor = Editor()
        try:
            self.assertTrue(until(editor.window_shown))
            reader_bus = accessibility_bus()
            pump(1.0)
            self.assertIsNone(find_application())
            self.assertNotIn(editor.process.pid, connected_pids(reader_bus), "off: not on the accessibility bus")

            set_status(True)
            app = until(find_application)
            self.assertIsNotNone(app, "turned on, the application registers")
            self.assertIn(editor.process.pid, connected_pids(reader_bus))

            set_status(False)
            self.assertTrue(until(lambda: editor.process.pid not in connected_pids(reader_bus)),
                            "turned off again, the connection closes")
            self.assertTrue(until(lambda: find_application() is None))
        finally:
            set_status(True)
            editor.close()
        self.assertEqual(editor.returncode, 0, "the connection's coming and going left the editor whole")


def folder_holding(root, filename):
    for path, _, files in os.walk(root):
        if filename in files:
            return path
    return None


def heard_event(event):
    """(type, source name, detail1, source); an event that arrives after its application ended has no name."""
    try:
        name = event.source.name if event.source else None
    except GLib.Error:
        name = None
    return (event.type, name, event.detail1, event.source)


LISTENED = ("object:state-changed", "focus:", "object:property-change:accessible-value", "object:children-changed",
            "window:activate", "window:deactivate")


class EditorSession(unittest.TestCase):
    """One editor for a class's tests, and everything the client heard from it."""

    @classmethod
    def setUpClass(cls):
        set_status(True)
        cls.events = []
        cls.listener = lambda event: cls.events.append(heard_event(event))
        pyatspi.Registry.registerEventListener(cls.listener, *LISTENED)
        cls.editor = Editor()
        cls.app = until(find_application)
        if cls.app is None:
            cls.editor.close()
            raise AssertionError("Tessaly never appeared on the desktop")
        cls.frame = cls.app[0]

    @classmethod
    def tearDownClass(cls):
        pyatspi.Registry.deregisterEventListener(cls.listener, *LISTENED)
        cls.editor.close()
        assert cls.editor.returncode == 0, "the editor ended with %s" % cls.editor.returncode

    def heard(self, kind, name=None, detail=None):
        return [e for e in self.events if e[0] == kind and (name is None or e[1] == name) and
                (detail is None or e[2] == detail)]



class TurnedOn(EditorSession):
    """One editor, read and operated as a screen reader user would."""

    def test_the_editor_is_a_frame_of_the_application(self):
        self.assertEqual(self.app.getRole(), pyatspi.ROLE_APPLICATION)
        self.assertEqual(self.frame.getRole(), pyatspi.ROLE_FRAME)
        self.assertEqual(self.frame.name, "Tessaly")
        self.assertEqual(self.frame.parent, self.app)
        x, y, width, height = self.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertGreater(width * height, 0)
        for node in pyatspi.findAllDescendants(self.frame, lambda n: True):
            self.assertIsNotNone(node.parent, node.name)
            self.assertIn(node, list(node.parent), "%r stands among its parent's children" % node.name)

    def test_a_knob_reads_as_a_dial_with_its_range_and_readout(self):
        knob = descendant(self.frame, "Filter Cutoff", pyatspi.ROLE_DIAL)
        value = knob.queryValue()
        default = parameter_line("Filter Cutoff Frequency").split("default ")[1]
        self.assertEqual(Atspi.Value.get_text(knob), default + " Hz", "the readout with its unit")
        # The knob's travel in positions; its increment is a hundredth of it, as its step actions move.
        self.assertEqual((value.minimumValue, value.maximumValue), (1.0, 20000.0))
        self.assertEqual(value.minimumIncrement, 199.0)
        self.assertTrue(value.minimumValue < value.currentValue < value.maximumValue)
        self.assertEqual(knob.description, "Cutoff frequency", "the knob's tool tip")
        states = knob.getState()
        for state in (pyatspi.STATE_ENABLED, pyatspi.STATE_SHOWING, pyatspi.STATE_FOCUSABLE):
            self.assertTrue(states.contains(state), state)
        kx, ky, kw, kh = knob.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        fx, fy, fw, fh = self.frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertTrue(fx <= kx and kx + kw <= fx + fw and fy <= ky and ky + kh <= fy + fh)
        self.assertEqual(knob.queryComponent().getAccessibleAtPoint(kx + kw // 2, ky + kh // 2,
                                                                     pyatspi.DESKTOP_COORDS), knob)

    def test_setting_a_value_moves_the_knob_and_its_readout(self):
        high = parameter_line("Delay Delay Time").split("number from ")[1].split(",")[0].split(" to ")[1]
        knob = descendant(self.frame, "Delay Time", pyatspi.ROLE_DIAL)
        value = knob.queryValue()
        value.currentValue = value.maximumValue
        self.assertTrue(until(lambda: self.heard("object:property-change:accessible-value", "Delay Time")))
        self.assertEqual(value.currentValue, value.maximumValue)
        self.assertTrue(Atspi.Value.get_text(knob).startswith(high.split()[0]), Atspi.Value.get_text(knob))
        value.currentValue = -5.0  # clamped to the travel
        self.assertEqual(value.currentValue, value.minimumValue)

    def test_a_knob_stepped_through_its_actions_announces_its_new_value(self):
        knob = descendant(self.frame, "Distort Tone", pyatspi.ROLE_DIAL)
        value, action = knob.queryValue(), knob.queryAction()
        # The first is what the Enter key does, as every control's first action is; the steps follow.
        self.assertEqual([action.getName(i) for i in range(action.nActions)], ["activate", "increment", "decrement"])
        for index, sign in ((1, 1), (2, -1)):
            start = value.currentValue
            before = len(self.events)
            self.assertTrue(action.doAction(index))
            self.assertEqual(value.currentValue, start + sign * value.minimumIncrement)
            self.assertTrue(until(lambda: [e for e in self.events[before:] if e[1] == "Distort Tone" and
                                           e[0] == "object:property-change:accessible-value"]), sign)

    def test_pressing_a_check_box_flips_its_check(self):
        box = descendant(self.frame, "Pitch Correction Switch", pyatspi.ROLE_CHECK_BOX)
        self.assertEqual(box.description, "Corrects the lead voice's pitch towards the scale")
        self.assertTrue(box.getState().contains(pyatspi.STATE_CHECKED), "on by default")
        action = box.queryAction()
        self.assertEqual([action.getName(i) for i in range(action.nActions)], ["press"])
        self.assertTrue(action.doAction(0))
        self.assertFalse(box.getState().contains(pyatspi.STATE_CHECKED))
        self.assertTrue(until(lambda: self.heard("object:state-changed:checked", "Pitch Correction Switch", 0)))

    def test_a_combo_box_opens_a_menu_of_its_choices(self):
        choices = parameter_line("Loomcraft Scale Type").split("choice of ")[1].split(", default")[0].split(" | ")
        combo = descendant(self.frame, "Pitch Scale", pyatspi.ROLE_COMBO_BOX)
        self.assertEqual(combo.queryText().getText(0, -1), "chromatic")
        # Closed, the box has its menu of choices below it, as a toolkit's has, but not on the screen.
        showing = lambda: combo.childCount == 1 and not combo.clearCache() and \
            combo[0].getState().contains(pyatspi.STATE_SHOWING)
        self.assertEqual([(c.getRole(), c.getState().contains(pyatspi.STATE_SHOWING)) for c in combo],
                         [(pyatspi.ROLE_MENU, False)])
        self.assertEqual([item.name for item in combo[0]], choices)
        combo.queryAction().doAction(0)
        self.assertTrue(until(showing), "the open list stands under the box in its place")
        menu = combo[0]
        self.assertEqual(menu.getRole(), pyatspi.ROLE_MENU)
        self.assertEqual(menu.parent, combo)
        self.assertTrue(combo.getState().contains(pyatspi.STATE_EXPANDED))
        self.assertEqual([(item.getRole(), item.name) for item in menu], [(pyatspi.ROLE_MENU_ITEM, c) for c in choices])
        selection = menu.querySelection()
        self.assertEqual(selection.nSelectedChildren, 1)
        self.assertEqual(selection.getSelectedChild(0).name, "chromatic")
        self.assertTrue(selection.selectChild(choices.index("major")))
        self.assertTrue(until(lambda: not showing()), "choosing closes the list")
        self.assertEqual(combo.queryText().getText(0, -1), "major")
        self.assertTrue(self.heard("object:children-changed:add", "Pitch Scale"))
        self.assertTrue(self.heard("object:children-changed:remove", "Pitch Scale"))

    def test_a_click_that_moves_the_keyboard_focus_is_announced(self):
        # The editor has no tab order of its own: the focus goes where the user clicks. The click lands
        # where the object says it is on the screen.
        knob = descendant(self.frame, "Vocoder Shift", pyatspi.ROLE_DIAL)
        self.assertFalse(knob.getState().contains(pyatspi.STATE_FOCUSED))
        x, y, width, height = knob.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        before = len(self.events)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                       check=True)
        self.assertTrue(until(lambda: [e for e in self.events[before:] if e[0] == "focus:" and e[1] == "Vocoder Shift"]),
                        "the focus move is heard")
        self.assertTrue([e for e in self.events[before:] if e[0] == "object:state-changed:focused" and
                         e[1] == "Vocoder Shift" and e[2] == 1])
        self.assertTrue(knob.getState().contains(pyatspi.STATE_FOCUSED))
        focused = pyatspi.findAllDescendants(self.frame, lambda n: n.getState().contains(pyatspi.STATE_FOCUSED))
        self.assertEqual([n.name for n in focused], ["Vocoder Shift"], "one object holds the focus")


class PresetBrowser(EditorSession):
    """The browser in an editor of its own: choosing a preset there changes every parameter."""

    def test_the_preset_browser_lists_the_factory_presets(self):
        bus = accessibility_bus()
        ours = [name for name, _ in bus_call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                             "org.a11y.atspi.Accessible", "GetChildren")[0]
                if owner_pid(bus, name) == self.editor.process.pid]
        descendant(self.frame, "Presets", pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
        # A client that asks for the windows while the browser opens is still told that one came.
        bus_call(bus, ours[0], "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible", "GetChildren")
        browser = until(lambda: [w for w in self.app if w.name == "Presets"])
        self.assertTrue(browser, "the browser opens as a frame of its own")
        self.assertTrue(until(lambda: self.heard("object:children-changed:add", "Tessaly")))
        self.assertTrue(until(lambda: self.heard("window:activate", "Presets")))
        listing = descendant(browser[0], "Preset FileExplorer", pyatspi.ROLE_LIST)
        names = [item.name for item in listing]
        self.assertTrue(all(item.getRole() == pyatspi.ROLE_LIST_ITEM for item in listing))
        factory = sorted(os.path.splitext(f)[0] for f in os.listdir(PRESETS) if f.endswith(".xml"))
        self.assertEqual(sorted(n for n in names if not n.startswith("<")), factory)
        row = listing[names.index(factory[0])]
        self.assertTrue(row.queryAction().doAction(0))
        self.assertTrue(until(lambda: row.getState().contains(pyatspi.STATE_SELECTED)))
        selection = listing.querySelection()
        self.assertEqual([selection.getSelectedChild(i).name for i in range(selection.nSelectedChildren)],
                         [factory[0]])

    def test_a_press_that_opens_a_modal_editor_leaves_the_bus_answering(self):
        if not [w for w in self.app if w.name == "Presets"]:
            descendant(self.frame, "Presets", pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
        browser = until(lambda: [w for w in self.app if w.name == "Presets"])
        listing = descendant(browser[0], "Preset FileExplorer", pyatspi.ROLE_LIST)
        row = [item for item in listing if not item.name.startswith("<")][-1]
        # Two presses in a row are a double click, which edits the row's name in place until a key ends it.
        self.assertTrue(row.queryAction().doAction(0))
        self.assertTrue(row.queryAction().doAction(0))
        pump(0.5)
        try:
            bus = accessibility_bus()
            ours = [name for name, _ in bus_call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                                 "org.a11y.atspi.Accessible", "GetChildren")[0]
                    if owner_pid(bus, name) == self.editor.process.pid]
            name = bus_call(bus, ours[0], "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Properties",
                            "Get", GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Name")))[0]
            self.assertEqual(name, "Tessaly", "answered while the name is being edited")
        finally:
            # The edit ends whatever happened, so the tests after this one find the editor as it was.
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            pump(0.5)
        self.assertEqual(listing.childCount, len(list(listing)))
        # The browser closes again for the tests that open it.
        descendant(self.frame, "Presets", pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
        self.assertTrue(until(lambda: not [w for w in self.app if w.name == "Presets"]))


class RegistryRestart(unittest.TestCase):
    """The registry may stop and be started again while the editor is open."""

    def test_a_registry_started_again_lists_the_application_once(self):
        set_status(True)
        editor = Editor()
        try:
            bus = accessibility_bus()
            self.assertTrue(until(lambda: editor.process.pid in desktop_pids(bus)))
            os.kill(owner_pid(bus, "org.a11y.atspi.Registry"), signal.SIGKILL)
            has_owner = lambda: bus_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "NameHasOwner", GLib.Variant("(s)", ("org.a11y.atspi.Registry",)))[0]
            self.assertTrue(until(lambda: not has_owner()), "the registry has gone")
            self.assertTrue(until(lambda: editor.process.pid in desktop_pids(bus)), "back on the new registry's desktop")
            pump(0.5)
            self.assertEqual(desktop_pids(bus).count(editor.process.pid), 1)
            self.assertIsNone(editor.process.poll())
        finally:
            editor.close()
        self.assertEqual(editor.returncode, 0)


class StoppedBusDaemon(unittest.TestCase):
    """An accessibility bus whose daemon stopped answering (it still takes connections) holds up nothing."""

    def test_the_editor_answers_while_the_daemon_is_stopped_and_joins_once_it_goes_on(self):
        set_status(True)
        bus = accessibility_bus()
        daemon = owner_pid(bus, "org.freedesktop.DBus")
        os.kill(daemon, signal.SIGSTOP)
        editors = []
        try:
            editors.append(Editor())
            self.assertTrue(until(editors[0].window_shown))
            pump(1.0)
            # The stop request is read from the run loop: a window thread stuck on the bus never reads it.
            editors[0].process.terminate()
            self.assertEqual(editors[0].process.wait(timeout=10), 0)
            editors.append(Editor())
            self.assertTrue(until(editors[1].window_shown))
            pump(1.0)
            os.kill(daemon, signal.SIGCONT)
            self.assertTrue(until(lambda: editors[1].process.pid in desktop_pids(bus)),
                            "registered once the daemon answers")
        finally:
            os.kill(daemon, signal.SIGCONT)
            for editor in editors:
                editor.close()
        self.assertEqual(editors[1].returncode, 0)


class UnderWindowManager(EditorSession):
    """A window manager that hands a clicked window's outer frame the keyboard, which the press then takes on
    to the editor's own window."""

    @classmethod
    def setUpClass(cls):
        cls.manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pump(1.0)
        try:
            super().setUpClass()
        except BaseException:
            cls.manager.terminate()
            cls.manager.wait()
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            super().tearDownClass()
        finally:
            cls.manager.terminate()
            cls.manager.wait()

    def test_clicks_inside_the_editor_keep_its_window_active(self):
        self.assertTrue(until(self.editor.window_shown))
        for name in ("Filter Cutoff", "Delay Time", "Filter Cutoff", "Delay Time"):
            x, y, width, height = descendant(self.frame, name, pyatspi.ROLE_DIAL).queryComponent().getExtents(
                pyatspi.DESKTOP_COORDS)
            before = len(self.events)
            subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                           check=True)
            self.assertTrue(until(lambda: [e for e in self.events[before:] if e[0] == "focus:" and e[1] == name]), name)
        pump(0.5)
        told = [e[0] for e in self.events if e[0].startswith("window:") and e[1] == "Tessaly"]
        self.assertEqual(told, ["window:activate"], "one activation, however often the manager took the keyboard")
        self.assertTrue(self.frame.getState().contains(pyatspi.STATE_ACTIVE))
        # Another window of ours taking the keyboard is still told as leaving.
        descendant(self.frame, "Presets", pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
        self.assertTrue(until(lambda: self.heard("window:deactivate", "Tessaly")))
        self.assertTrue(until(lambda: self.heard("window:activate", "Presets")))


class AsAScreenReaderDoes(unittest.TestCase):
    """The editor played as Orca plays it: a synchronous key listener that keeps its own commands (the keypad's
    Enter is its where-am-I), the events it listens for, and the keyboard alone once the editor has it. Under a
    window manager, which gives the editor's host window the keyboard when it opens."""

    LISTENED = ("focus:", "window:activate", "window:deactivate", "object:state-changed",
                "object:property-change:accessible-value", "object:children-changed", "object:text-changed",
                "object:text-caret-moved", "object:selection-changed")
    KEPT = ("KP_Enter",)

    @classmethod
    def setUpClass(cls):
        set_status(True)
        cls.events = []
        cls.keys = []
        cls.listener = lambda event: cls.events.append(heard_event(event))
        pyatspi.Registry.registerEventListener(cls.listener, *cls.LISTENED)
        cls.keeping = True
        cls.key_listener = lambda key: cls.keys.append((key.type, key.event_string)) or (
            cls.keeping and key.event_string in cls.KEPT)
        # Every modifier combination, as Orca asks.
        pyatspi.Registry.registerKeystrokeListener(cls.key_listener, mask=list(range(256)),
                                                   kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT))
        cls.manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pump(1.0)
        # No desktop opener on its path: Help cannot show the guide and says so in a message box.
        cls.no_programs = tempfile.mkdtemp(prefix="tessaly-no-programs-")
        cls.editor = Editor({"PATH": cls.no_programs})
        cls.app = until(find_application)
        if cls.app is None:
            cls.tearDownClass()
            raise AssertionError("Tessaly never appeared on the desktop")
        cls.frame = until(lambda: [w for w in cls.app if w.name == "Tessaly"])[0]

    @classmethod
    def tearDownClass(cls):
        pyatspi.Registry.deregisterEventListener(cls.listener, *cls.LISTENED)
        pyatspi.Registry.deregisterKeystrokeListener(cls.key_listener, mask=list(range(256)),
                                                     kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT))
        try:
            cls.editor.close()
        finally:
            cls.manager.terminate()
            cls.manager.wait()
            shutil.rmtree(cls.no_programs, ignore_errors=True)
        assert cls.editor.returncode == 0, "the editor ended with %s" % cls.editor.returncode

    def since(self, start, kind, name=None, detail=None):
        return [e for e in self.events[start:] if e[0] == kind and (name is None or e[1] == name) and
                (detail is None or e[2] == detail)]

    def click(self, name, role=None):
        node = descendant(self.frame, name, role)
        x, y, width, height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        start = len(self.events)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                       check=True)
        self.assertTrue(until(lambda: self.since(start, "focus:", name)), "%s takes the keyboard" % name)
        return node

    def key(self, name):
        start = len(self.keys)
        subprocess.run(["xdotool", "key", name], check=True)
        self.assertTrue(until(lambda: (pyatspi.KEY_RELEASED_EVENT, name) in self.keys[start:]),
                        "the reader heard %s" % name)
        pump(0.3)

    def key_let_through(self, name):
        """A key the reader would keep for itself, let through to the editor as a user who turned it off would."""
        type(self).keeping = False
        try:
            self.key(name)
        finally:
            type(self).keeping = True

    def fresh_state(self, node):
        node.clearCache()  # the client library keeps states, and only events bring them up to date
        return node.getState()

    def readout(self, node):
        return node.getAttributes() and dict(a.split(":", 1) for a in node.getAttributes()).get("valuetext")

    def test_1_the_window_opens_active_with_a_control_that_has_the_keyboard(self):
        self.assertTrue(until(lambda: self.since(0, "window:activate", "Tessaly")), "the window is announced")
        self.assertTrue(self.fresh_state(self.frame).contains(pyatspi.STATE_ACTIVE))
        first = until(lambda: [e for e in self.since(0, "focus:") if e[1]])
        self.assertTrue(first, "a control is announced with the keyboard")
        control = first[0][3]
        self.assertIn(control.getRole(), (pyatspi.ROLE_DIAL, pyatspi.ROLE_SLIDER, pyatspi.ROLE_CHECK_BOX,
                                          pyatspi.ROLE_COMBO_BOX))
        self.assertTrue(self.fresh_state(control).contains(pyatspi.STATE_FOCUSED))

    def test_2_keys_reach_the_reader_first_and_one_it_keeps_is_not_handled(self):
        box = self.click("Pitch Correction Switch", pyatspi.ROLE_CHECK_BOX)
        checked = self.fresh_state(box).contains(pyatspi.STATE_CHECKED)
        self.key("KP_Enter")
        pump(1.0)
        self.assertEqual(self.fresh_state(box).contains(pyatspi.STATE_CHECKED), checked,
                         "the reader's own command does not press the box")
        start = len(self.events)
        self.key_let_through("KP_Enter")
        self.assertTrue(until(lambda: self.since(start, "object:state-changed:checked", "Pitch Correction Switch",
                                                 0 if checked else 1)), "the key let through presses it, and is heard")
        self.assertNotEqual(self.fresh_state(box).contains(pyatspi.STATE_CHECKED), checked)
        start = len(self.events)
        box.queryAction().doAction(0)
        self.assertTrue(until(lambda: self.since(start, "object:state-changed:checked", "Pitch Correction Switch",
                                                 1 if checked else 0)), "pressed over the bus, heard too")

    def test_3_a_knob_reads_its_readout_and_tells_each_new_one(self):
        knob = self.click("Filter Cutoff", pyatspi.ROLE_DIAL)
        self.assertEqual(self.readout(knob), Atspi.Value.get_text(knob))
        self.assertTrue(self.readout(knob).endswith(" Hz"), self.readout(knob))
        for gesture in (lambda: self.key("Up"), lambda: self.key("Page_Up"),
                        lambda: subprocess.run(["xdotool", "click", "5"], check=True)):
            before = self.readout(knob)
            start = len(self.events)
            gesture()
            self.assertTrue(until(lambda: self.since(start, "object:property-change:accessible-value", "Filter Cutoff")),
                            "the new value is told")
            knob.clearCache()
            self.assertNotEqual(self.readout(knob), before)
            self.assertEqual(self.readout(knob), Atspi.Value.get_text(knob))

    def test_4_an_effect_switch_reads_as_a_toggle_with_its_state(self):
        switch = descendant(self.frame, "Delay Enabled Switch")
        self.assertEqual(switch.getRole(), pyatspi.ROLE_TOGGLE_BUTTON)
        self.assertTrue(switch.getState().contains(pyatspi.STATE_CHECKABLE))
        on = switch.getState().contains(pyatspi.STATE_CHECKED)
        start = len(self.events)
        self.click("Delay Enabled Switch")
        self.assertTrue(until(lambda: self.since(start, "object:state-changed:checked", "Delay Enabled Switch",
                                                 0 if on else 1)), "a click on it is heard")
        self.assertNotEqual(self.fresh_state(switch).contains(pyatspi.STATE_CHECKED), on)

    def test_5_the_scale_list_tells_opening_the_item_moved_to_the_choice_and_closing(self):
        choices = parameter_line("Loomcraft Scale Type").split("choice of ")[1].split(", default")[0].split(" | ")
        combo = descendant(self.frame, "Pitch Scale", pyatspi.ROLE_COMBO_BOX)
        chosen = combo.queryText().getText(0, -1)
        start = opened = len(self.events)
        self.click("Pitch Scale", pyatspi.ROLE_COMBO_BOX)
        self.assertTrue(until(lambda: self.since(start, "object:state-changed:expanded", "Pitch Scale", 1)), "opening")
        after = choices[(choices.index(chosen) + 1) % len(choices)]
        start = len(self.events)
        self.key("Down")
        moved = until(lambda: self.since(start, "focus:", after))
        self.assertTrue(moved, "the item moved to is announced")
        self.assertEqual(moved[0][3].getRole(), pyatspi.ROLE_MENU_ITEM)
        self.assertTrue(self.fresh_state(moved[0][3]).contains(pyatspi.STATE_SELECTED))
        pump(0.5)
        # The open list has the keyboard, but to a reader the editor is still the active window.
        self.assertTrue(self.fresh_state(self.frame).contains(pyatspi.STATE_ACTIVE))
        self.assertFalse(self.since(opened, "window:deactivate", "Tessaly"))
        start = len(self.events)
        self.key("Return")
        self.assertTrue(until(lambda: self.since(start, "object:state-changed:expanded", "Pitch Scale", 0)), "closing")
        self.assertTrue(until(lambda: self.since(start, "focus:", "Pitch Scale")), "back on the box")
        self.assertEqual(combo.queryText().getText(0, -1), after)

    def test_6_a_preset_chosen_in_the_browser_is_heard_and_the_editor_stays_current(self):
        switches = [n for n in pyatspi.findAllDescendants(self.frame, lambda n: n.getRole() in (
            pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX) and "Enabled" in n.name)]
        knobs = pyatspi.findAllDescendants(self.frame, lambda n: n.getRole() == pyatspi.ROLE_DIAL)
        checks = {n.name: self.fresh_state(n).contains(pyatspi.STATE_CHECKED) for n in switches}
        values = {n.name: n.queryValue().currentValue for n in knobs}
        boxes = pyatspi.findAllDescendants(self.frame, lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX)
        choices = [box.queryText().getText(0, -1) for box in boxes]
        start = len(self.events)
        self.click("Presets", pyatspi.ROLE_PUSH_BUTTON)
        self.assertTrue(until(lambda: self.since(start, "window:activate", "Presets")), "the browser is announced")
        landed = until(lambda: [e for e in self.since(start, "focus:") if e[3].getRole() in (
            pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_ITEM)])
        self.assertTrue(landed, "the keyboard lands on the list")
        start = len(self.events)
        self.key("Down")
        row = until(lambda: [e for e in self.since(start, "focus:") if e[3].getRole() == pyatspi.ROLE_LIST_ITEM])
        self.assertTrue(row, "the row moved to is announced")
        # The row comes before what its preset changed.
        self.assertTrue(until(lambda: [e for e in self.since(start, "object:state-changed:checked")
                                       if e[1] in checks]), "the preset's changes are told")
        pump(1.0)
        told = self.events[start:]
        first_change = min(i for i, e in enumerate(told) if (e[1] in checks or e[1] in values) and e[0] != "focus:")
        self.assertLess(next(i for i, e in enumerate(told) if e is row[0]), first_change)
        # What a reader holds of the editor is what the editor shows: every change was told.
        changed = 0
        for node in switches:
            now = self.fresh_state(node).contains(pyatspi.STATE_CHECKED)
            if now != checks[node.name]:
                changed += 1
                self.assertTrue(self.since(start, "object:state-changed:checked", node.name, int(now)), node.name)
        for node in knobs:
            now = node.queryValue().currentValue
            if now != values[node.name]:
                changed += 1
                self.assertTrue(self.since(start, "object:property-change:accessible-value", node.name), node.name)
        self.assertGreater(changed, 0, "the preset changed something")
        # A closed box whose choice the preset set says nothing that draws a reader to it or its menu: the
        # keyboard stayed in the browser.
        self.assertNotEqual([box.queryText().getText(0, -1) for box in boxes], choices,
                            "the preset set a choice of %s" % [box.name for box in boxes])
        drawn = [(e[0], e[1]) for e in told if e[0] in (
            "focus:", "object:state-changed:selected", "object:state-changed:focused", "object:selection-changed",
            "object:active-descendant-changed") and e[3].getRole() in (
            pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_COMBO_BOX)]
        self.assertEqual(drawn, [], "a closed box changed from elsewhere draws no reader to its choice")
        # Back to the editor: its window and a control are told again.
        start = len(self.events)
        descendant(self.frame, "Presets", pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
        self.assertTrue(until(lambda: self.since(start, "window:activate", "Tessaly")), "the editor is announced")
        self.assertTrue(until(lambda: [e for e in self.since(start, "focus:") if e[1] and e[3] != self.frame]),
                        "and the control that has the keyboard")


    def test_7_a_message_box_is_an_alert_that_has_the_keyboard_and_lets_the_readers_keys_through(self):
        start = len(self.events)
        descendant(self.frame, "Help", pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
        opened = until(lambda: [e for e in self.since(start, "window:activate") if e[3].getRole() == pyatspi.ROLE_ALERT])
        self.assertTrue(opened, "the box is announced as the active window")
        alert = opened[0][3]
        self.assertTrue(self.since(start, "window:deactivate", "Tessaly"), "the editor's window is left")
        self.assertIn(alert, list(self.app), "the box is one of the application's windows")
        parts = [(part.getRole(), part.name) for part in alert]
        labels = [name for role, name in parts if role == pyatspi.ROLE_LABEL]
        self.assertTrue(labels and "help" in labels[0].lower(), parts)
        self.assertEqual(alert[0].queryText().getText(0, -1), labels[0])
        self.assertIn((pyatspi.ROLE_PUSH_BUTTON, "OK"), parts)
        focused = until(lambda: [e for e in self.since(start, "focus:") if e[3].getRole() == pyatspi.ROLE_PUSH_BUTTON
                                 and e[3].parent.getRole() == pyatspi.ROLE_ALERT])
        self.assertTrue(focused, "the default button has the keyboard")
        self.assertEqual(focused[0][1], "OK")
        # The reader's own keys still reach it while the box is up, and one it keeps does not close the box.
        self.key("KP_Enter")
        self.key("Up")
        self.assertIn(alert, list(self.app))
        start = len(self.events)
        self.key("Return")
        self.assertTrue(until(lambda: self.since(start, "window:deactivate", alert.name)), "the box is left")
        self.assertTrue(until(lambda: self.since(start, "window:activate", "Tessaly")), "the editor is back")
        self.assertTrue(until(lambda: [e for e in self.since(start, "focus:") if e[1] and e[3] != self.frame]),
                        "and the control that has the keyboard")
        self.assertTrue(until(lambda: alert not in list(self.app)), "the box is gone from the desktop")

    def test_8_renaming_a_preset_in_place_is_a_named_field_with_its_text_selected(self):
        start = len(self.events)
        self.click("Presets", pyatspi.ROLE_PUSH_BUTTON)
        browser = until(lambda: [w for w in self.app if w.name == "Presets"])[0]
        self.assertTrue(until(lambda: [e for e in self.since(start, "focus:") if e[3].getRole() == pyatspi.ROLE_LIST_ITEM]
                              or self.since(start, "focus:", "Preset FileExplorer")))
        folder = None
        for _ in range(6):  # past any folder, to a preset's own row
            moved = len(self.events)
            self.key("Down")
            row = until(lambda: [e for e in self.since(moved, "focus:") if e[3].getRole() == pyatspi.ROLE_LIST_ITEM])
            self.assertTrue(row, "the row moved to is announced")
            name = row[-1][1]
            folder = folder_holding(self.editor.home, name + ".xml")
            if folder:
                break
        self.assertIsNotNone(folder, "a preset of the user's own is listed")
        before = sorted(os.listdir(folder))
        for ending, kept in (("Escape", True), ("Return", False)):
            start = len(self.events)
            # The keypad's Enter starts a rename; Return alone would only be the frame's.
            self.key_let_through("KP_Enter")
            landed = until(lambda: [e for e in self.since(start, "focus:") if e[3].getRole() == pyatspi.ROLE_TEXT])
            self.assertTrue(landed, "the field is announced")
            field = landed[0][3]
            self.assertEqual(field.name, "Rename " + name)
            self.assertTrue(self.fresh_state(field).contains(pyatspi.STATE_EDITABLE))
            self.assertEqual(field.parent, browser, "it stands in the window it edits")
            text = field.queryText()
            self.assertEqual(text.getText(0, -1), name)
            self.assertEqual(text.getNSelections(), 1)
            self.assertEqual(text.getSelection(0), (0, len(name)), "its text selected")
            # A reader builds the line it speaks from the text's runs of attributes: without them it says
            # the field's name and "selected", and never the text.
            run = text.getAttributeRun(0, True)
            self.assertEqual((run[1], run[2]), (0, len(name)), "one run over the whole text")
            self.key("x")
            self.assertTrue(until(lambda: [e for e in self.since(start, "object:text-changed:insert") if e[3] == field]),
                            "what is typed is told")
            self.assertEqual(text.getText(0, -1), "x")
            # The field has the last word on the focus while it is open, so that a reader is still in it when
            # the keyboard goes back to the row: a reader that believes it is on the row already says nothing.
            pump(1.0)
            told = [e[3] for e in self.since(start, "object:state-changed:focused", detail=1)]
            self.assertEqual(told[-1], field, [(node.getRoleName(), node.name) for node in told])
            self.assertFalse(self.fresh_state(row[-1][3]).contains(pyatspi.STATE_FOCUSED), "the row under the field")
            start = len(self.events)
            self.key(ending)
            back = until(lambda: [e for e in self.since(start, "focus:") if e[3].getRole() == pyatspi.ROLE_LIST_ITEM])
            self.assertTrue(back, "the keyboard is back on the list, announced")
            self.assertTrue(until(lambda: self.since(start, "object:children-changed:remove")), "the field has gone")
            after = sorted(os.listdir(folder))
            if kept:
                self.assertEqual(after, before, "cancelled, nothing changed")
            else:
                self.assertNotEqual(after, before)
                self.assertIn("x.xml", after)
                self.assertTrue(until(lambda: [e for e in self.since(start, "focus:") if e[1] == "x"]),
                                "the renamed preset is told by its new name")
        descendant(self.frame, "Presets", pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)
        until(lambda: self.since(start, "window:activate", "Tessaly"))


    def test_90_a_closed_combo_box_stepped_by_the_keys_tells_its_new_choice_as_a_toolkits_does(self):
        choices = parameter_line("Loomcraft Scale Type").split("choice of ")[1].split(", default")[0].split(" | ")
        combo = descendant(self.frame, "Pitch Scale", pyatspi.ROLE_COMBO_BOX)
        start = len(self.events)
        combo.queryComponent().grabFocus()
        self.assertTrue(until(lambda: self.since(start, "focus:", "Pitch Scale")))
        for key, step in (("Down", 1), ("Up", -1)):
            chosen = combo.queryText().getText(0, -1)
            after = choices[(choices.index(chosen) + step) % len(choices)]
            start = len(self.events)
            self.key(key)
            self.assertTrue(until(lambda: self.since(start, "object:selection-changed", "Pitch Scale")),
                            "the box's selection moved, as a toolkit's closed box tells a new choice")
            self.assertFalse(self.fresh_state(combo).contains(pyatspi.STATE_EXPANDED), "the list stayed closed")
            self.assertEqual(combo.name, "Pitch Scale", "the box keeps its name")
            self.assertEqual(combo.queryText().getText(0, -1), after)
            told = [e[0] for e in self.events[start:] if e[1] == "Pitch Scale" and e[0].startswith("object:text-changed")]
            self.assertEqual(told, ["object:text-changed:delete", "object:text-changed:insert"], "its text replaced")
            # What a reader speaks: down from the box's selection, through its menu, to the menu's choice.
            menu = combo.querySelection().getSelectedChild(0)
            self.assertEqual((menu.getRole(), menu.parent), (pyatspi.ROLE_MENU, combo))
            self.assertEqual([c.name for c in menu], choices)
            selection = menu.querySelection()
            self.assertEqual([selection.getSelectedChild(i).name for i in range(selection.nSelectedChildren)], [after])
            self.assertFalse(self.fresh_state(menu).contains(pyatspi.STATE_SHOWING), "the menu is closed")


    def test_91_every_control_has_a_first_action_that_does_what_the_enter_key_does(self):
        controls = pyatspi.findAllDescendants(self.frame, lambda n: n.getState().contains(pyatspi.STATE_FOCUSABLE)
                                              and n.getState().contains(pyatspi.STATE_SHOWING))
        roles = {n.getRole() for n in controls}
        self.assertTrue({pyatspi.ROLE_DIAL, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
                         pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_PUSH_BUTTON} <= roles, roles)
        for node in controls:
            self.assertGreater(node.queryAction().nActions, 0, "%s %s" % (node.getRoleName(), node.name))
        # A switch toggles, and is heard doing it.
        for node in [n for n in controls if n.name.endswith(" Switch")][:3]:
            on = self.fresh_state(node).contains(pyatspi.STATE_CHECKED)
            for expected in (not on, on):
                start = len(self.events)
                node.queryAction().doAction(0)
                self.assertTrue(until(lambda: self.since(start, "object:state-changed:checked", node.name,
                                                         int(expected))), node.name)
        # A dial's is the key itself, handed to it as the frame hands keys: it takes the keyboard.
        dial = next(n for n in controls if n.getRole() == pyatspi.ROLE_DIAL)
        self.assertEqual(dial.queryAction().getName(0), "activate")
        start = len(self.events)
        dial.queryAction().doAction(0)
        self.assertTrue(until(lambda: self.since(start, "focus:", dial.name)), dial.name)
        # A combo box opens its list.
        combo = descendant(self.frame, "Pitch Scale", pyatspi.ROLE_COMBO_BOX)
        start = len(self.events)
        combo.queryAction().doAction(0)
        self.assertTrue(until(lambda: self.since(start, "object:state-changed:expanded", "Pitch Scale", 1)))
        start = len(self.events)
        self.key("Escape")
        self.assertTrue(until(lambda: self.since(start, "object:state-changed:expanded", "Pitch Scale", 0)))


    def test_92_buttons_that_stay_down_read_as_toggles_and_a_groups_choices_as_radio_buttons(self):
        def press_and_hear(node, before):
            """Presses `node` by its action: it is heard going on, and `before` going off."""
            start = len(self.events)
            node.queryAction().doAction(0)
            self.assertTrue(until(lambda: self.since(start, "object:state-changed:checked", node.name, 1)), node.name)
            self.assertTrue(until(lambda: self.since(start, "object:state-changed:checked", before.name, 0)),
                            before.name)

        # Mono or poly, spectrum or XY pad: the one lit is checked. The model ties no group of them.
        for pair in (("Mono Toggle", "Poly Toggle"), ("Wave Meter Toggle", "XY Toggle")):
            nodes = [descendant(self.frame, name, pyatspi.ROLE_TOGGLE_BUTTON) for name in pair]
            lit = [n for n in nodes if self.fresh_state(n).contains(pyatspi.STATE_CHECKED)]
            self.assertEqual(len(lit), 1, pair)
            self.assertEqual([r.getRelationType() for n in nodes for r in n.getRelationSet()], [], pair)
            other = next(n for n in nodes if n not in lit)
            press_and_hear(other, lit[0])
            press_and_hear(lit[0], other)
        # Key or custom scale, and the vocal range: radio buttons, each group one of the model's.
        radios = pyatspi.findAllDescendants(self.frame, lambda n: n.getRole() == pyatspi.ROLE_RADIO_BUTTON)
        groups = {}
        for node in radios:
            relations = [r for r in node.getRelationSet() if r.getRelationType() == pyatspi.RELATION_MEMBER_OF]
            self.assertEqual(len(relations), 1, node.name)
            members = tuple(relations[0].getTarget(i) for i in range(relations[0].getNTargets()))
            self.assertIn(node, members, "a member of its own group")
            groups.setdefault(members, []).append(node)
        self.assertEqual(sorted(len(g) for g in groups), [2, 3])
        for members, nodes in groups.items():
            self.assertEqual(set(members), set(nodes), "every member names the same group")
            chosen = [n for n in members if self.fresh_state(n).contains(pyatspi.STATE_CHECKED)]
            self.assertEqual(len(chosen), 1, [n.name for n in members])
            other = next(n for n in members if n not in chosen)
            press_and_hear(other, chosen[0])
            press_and_hear(chosen[0], other)


    def test_93_a_box_opened_by_a_key_the_reader_keeps_has_the_last_word_on_the_focus(self):
        # A reader lets its own key through (the keypad's Enter) and keeps the release: it then passes over the
        # box's activation as the echo of a key grab, and the focus it last heard of is all it goes by.
        help_button = descendant(self.frame, "Help", pyatspi.ROLE_PUSH_BUTTON)
        start = len(self.events)
        help_button.queryComponent().grabFocus()
        self.assertTrue(until(lambda: self.since(start, "focus:", "Help")))
        start = len(self.events)
        self.key_let_through("KP_Enter")
        opened = until(lambda: [e for e in self.since(start, "object:state-changed:focused", detail=1)
                                if e[3].parent and e[3].parent.getRole() == pyatspi.ROLE_ALERT])
        self.assertTrue(opened, "the box's button is told to have the keyboard")
        alert = opened[0][3].parent
        pump(1.5)
        told = [e[3] for e in self.since(start, "object:state-changed:focused", detail=1)]
        self.assertEqual(told[-1], opened[0][3], "nothing under the box is told to have the keyboard after it: %s"
                         % [(node.getRoleName(), node.name) for node in told])
        self.assertFalse(self.fresh_state(help_button).contains(pyatspi.STATE_FOCUSED),
                         "under the box, the window's control does not have the keyboard")
        start = len(self.events)
        self.key("Return")
        self.assertTrue(until(lambda: alert not in list(self.app)), "the box is gone")
        self.assertTrue(until(lambda: self.since(start, "object:state-changed:focused", "Help", 1)),
                        "the keyboard is told back on the button")
        self.assertTrue(self.fresh_state(help_button).contains(pyatspi.STATE_FOCUSED))


class SavedState(unittest.TestCase):
    """What a screen reader user changed is what the host would store: the parameters moved."""

    def test_values_checks_and_choices_made_through_the_bus_reach_the_parameters(self):
        set_status(True)
        editor = Editor()
        try:
            app = until(find_application)
            self.assertIsNotNone(app)
            knob = descendant(app[0], "Delay Time", pyatspi.ROLE_DIAL)
            knob.queryValue().currentValue = knob.queryValue().maximumValue
            descendant(app[0], "Pitch Correction Switch", pyatspi.ROLE_CHECK_BOX).queryAction().doAction(0)
            combo = descendant(app[0], "Pitch Scale", pyatspi.ROLE_COMBO_BOX)
            combo.queryAction().doAction(0)
            # The open list takes the place of the closed box's menu.
            self.assertTrue(until(lambda: combo.childCount == 1 and not combo.clearCache() and
                                  combo[0].getState().contains(pyatspi.STATE_SHOWING)))
            combo[0].querySelection().selectChild(1)  # "major", second of the choices
            self.assertTrue(until(lambda: combo.queryText().getText(0, -1) == "major"))
        finally:
            state = editor.close()
        self.assertEqual(editor.returncode, 0)
        self.assertIsNotNone(state, "the session saved its state")
        high = parameter_line("Delay Delay Time").split("number from ")[1].split(",")[0].split(" to ")[1].split()[0]
        self.assertEqual(element_value(state, "Delay", "Delay Time"), float(high))
        self.assertEqual(element_value(state, "Loomcraft", "Lead Voice Correction Enabled"), False)
        choices = parameter_line("Loomcraft Scale Type").split("choice of ")[1].split(", default")[0].split(" | ")
        self.assertEqual(element_value(state, "Loomcraft", "Scale Type"), choices.index("major"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
