#!/usr/bin/env python3
"""A build's installer under Wine, in a Wine prefix of the test's own, as a user would use it:
silent installs (with and without the demo cameras), the camera addresses of a first install,
the installed station archiving a recognition, an upgrade over a station that has data and one
that keeps the choices made before, the refusal while the station runs and over the 32-bit build,
the station's word on a 32-bit camera library, and the uninstall.

    installer_test.py --installer SETUP.exe --wine-run scripts/wine-run --prefix PREFIX
                      --version 1.0.2 --icon tavoCamera.ico [--other-build-dll 32-BIT.dll]
                      [--arch win64|win32] [-k PATTERN]

--wine-run is the command that runs the build's programs in a prefix: scripts/wine-run for win64,
scripts/win32-env (32-bit Wine, emulated) for win32; -k picks tests, as in unittest. The 32-bit
DLL (any, here the loader tests' fake library) stands for the vendor's library and, in the place
of tavoCamera.exe, for a station of the 32-bit build: the win64 tests stand the win32 setup's
install in by the files and registry values it leaves.

Needs an X display (DISPLAY) for the station's window.
"""
import argparse
import glob
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from windows_files import PE_KINDS, file_version, icon_pictures, pe_kind

ARGS = None

FOLDER = r"C:\tavo-installer-test\tavoCamera"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\tavoCamera"
STARTED_LINE = "tavoCamera 开始启动".encode("gbk")
EXIT_STATION_RUNNING = 2
EXIT_OTHER_BUILD = 3
EXIT_BAD_ADDRESS = 4
SETTINGS = "bin/FormLayout.ini"

PROGRAM_FILES = ["tavoCamera.exe", "README.txt", "Uninstall.exe"]
DEMO_FILES = [
    "ice_ipcsdk.dll",
    "bin/FormLayout.ini",
    "sim/192.168.1.100/camera.ini",
    "sim/192.168.1.100/inbox/0001.txt",
    "sim/192.168.1.100/replay/0001.full.jpg",
    "sim/192.168.1.101/camera.ini",
    "sim/192.168.1.101/replay/0002.plate.jpg",
]


def host_path(windows_path: str) -> pathlib.Path:
    assert windows_path[:3].upper() == "C:\\"
    return ARGS.prefix / "drive_c" / windows_path[3:].replace("\\", "/")


def wine(*args, timeout=120, check=False):
    """Runs a Windows program to its end. Its output goes through files, not pipes: the Wine
    services that the program starts live as long as the test's wineserver and keep what they
    inherited open, so a pipe would never end."""
    env = dict(os.environ, TAVO_WINEPREFIX=str(ARGS.prefix))
    env.pop("ICE_SIM_ROOT", None)
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run([str(ARGS.wine_run), *args], env=env, stdin=subprocess.DEVNULL,
                              stdout=out, stderr=err, timeout=timeout).returncode
        out.seek(0)
        err.seek(0)
        result = subprocess.CompletedProcess(args, code, out.read(), err.read())
    if check and result.returncode != 0:
        raise AssertionError(f"{args} ended with {result.returncode}: {result.stderr!r}")
    return result


def install(*options):
    """Runs the installer silently into FOLDER; returns its exit code. An exit code that the
    installer does not give (Wine's own failure) comes with what Wine said."""
    result = wine(str(ARGS.installer), "/S", *options, "/D=" + FOLDER)
    if result.returncode not in (0, EXIT_STATION_RUNNING, EXIT_OTHER_BUILD, EXIT_BAD_ADDRESS):
        sys.stderr.write(f"installer {options}: exit code {result.returncode}, "
                         f"{result.stderr.decode('utf-8', errors='replace')}\n")
    return result.returncode


def wine_output(*args) -> str:
    return wine(*args).stdout.decode("utf-8", "replace")


def install_log(folder: pathlib.Path):
    """The installer's log (install.log in the folder, UTF-16LE), as lines."""
    path = folder / "install.log"
    return path.read_bytes().decode("utf-16-le").splitlines() if path.exists() else []


def camera_address_cases():
    """(verdict, address) of tests/camera_addresses.txt, the station's and the installer's."""
    table = pathlib.Path(__file__).resolve().parent.parent / "camera_addresses.txt"
    cases = []
    for line in table.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        verdict, _, address = line.partition(" ")
        assert verdict in ("accept", "refuse"), line
        cases.append((verdict, address))
    return cases


def registry_value(key: str, name: str):
    """The value's text as `reg query` shows it, or None when it is absent."""
    result = wine("reg", "query", key, "/v", name)
    if result.returncode != 0:
        return None
    for line in result.stdout.decode("utf-8", errors="replace").splitlines():
        parts = line.split(None, 2)
        if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
            return parts[2].strip() if len(parts) == 3 else ""
    return None


def registry_key(key: str):
    """The key's values as `reg query` lists them (None when it is absent)."""
    result = wine("reg", "query", key)
    if result.returncode != 0:
        return None
    return sorted(line.strip() for line in result.stdout.decode("utf-8", errors="replace")
                  .splitlines() if "REG_" in line)


def settings_bytes(left: str, right: str) -> bytes:
    """bin\FormLayout.ini as the station writes it back at exit into a folder without one:
    the section, then LEFTIP and RIGHTIP, GBK with CRLF lines (records/UMyUtils, IniText)."""
    return f"[FRMMAIN_TAVOCAMERA]\r\nLEFTIP={left}\r\nRIGHTIP={right}\r\n".encode("gbk")


def start_menu_folder() -> pathlib.Path:
    found = glob.glob(str(ARGS.prefix / "drive_c/users/*/AppData/Roaming/Microsoft/Windows"
                                        "/Start Menu/Programs"))
    assert found, "no Start menu in the test prefix"
    return pathlib.Path(found[0]) / "tavoCamera"


def snapshot(root: pathlib.Path):
    """Every file below root with its size, time and contents' digest."""
    files = {}
    for path in sorted(root.rglob("*")):
        if path.is_file():
            stat = path.stat()
            digest = hashlib.sha256(path.read_bytes()).hexdigest()
            files[path.relative_to(root).as_posix()] = (stat.st_size, stat.st_mtime_ns, digest)
    return files


def installer_owned(snapshot_files):
    """The files an installer writes: all but the station's logs and the demo cameras' traffic
    (their journal and delivered events change while the station runs)."""
    def owned(name):
        if name.startswith("Log/"):
            return False
        if name.startswith("sim/"):
            return "/replay/" in name or name.endswith("/camera.ini")
        return True
    return {name: data for name, data in snapshot_files.items() if owned(name)}


def wait_for(condition, seconds: float, what: str):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.5)
    raise AssertionError(f"{what}: not within {seconds} s")


class Station:
    """The installed station, started as the Start-menu shortcut would, stopped by ending it."""

    def __init__(self, folder: pathlib.Path):
        self.folder = folder
        self.process = None

    def starts_logged(self) -> int:
        logs = glob.glob(str(self.folder / "Log" / "Debug" / "debugLog_*.txt"))
        return sum(pathlib.Path(p).read_bytes().count(STARTED_LINE) for p in logs)

    def start(self):
        before = self.starts_logged()
        env = dict(os.environ, TAVO_WINEPREFIX=str(ARGS.prefix))
        env.pop("ICE_SIM_ROOT", None)
        self.process = subprocess.Popen([str(ARGS.wine_run), FOLDER + r"\tavoCamera.exe"],
                                        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # The station logs its start once its window and tray icon exist.
        wait_for(lambda: self.starts_logged() > before or self.process.poll() is not None, 120,
                 "the installed station's window")
        if self.process.poll() is not None:
            raise AssertionError(f"the installed station ended with {self.process.returncode}")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=30)
        self.process = None


class InstallerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        result = subprocess.run([str(ARGS.wine_run), "--prepare"],
                                env=dict(os.environ, TAVO_WINEPREFIX=str(ARGS.prefix)),
                                timeout=900)
        assert result.returncode == 0, "the test's Wine prefix could not be made"
        # One wineserver for the whole test: every Wine start connects to it, instead of racing
        # a server that is ending after the previous program (and starts are faster).
        subprocess.run(["wineserver", "-p"], env=dict(os.environ, WINEPREFIX=str(ARGS.prefix)),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=str(ARGS.prefix)),
                       timeout=60)

    def setUp(self):
        # Each test starts with nothing of the station in the prefix.
        self.folder = host_path(FOLDER)
        self.station = Station(self.folder)
        wine("reg", "delete", RUN_KEY, "/v", "tavoCamera", "/f")
        wine("reg", "delete", UNINSTALL_KEY, "/f")
        shutil.rmtree(self.folder.parent, ignore_errors=True)
        shutil.rmtree(start_menu_folder(), ignore_errors=True)

    def tearDown(self):
        self.station.stop()

    def assert_files(self, present, absent=()):
        for name in present:
            self.assertTrue((self.folder / name).is_file(), f"{name} is missing")
        for name in absent:
            self.assertFalse((self.folder / name).exists(), f"{name} is there")

    def test_silent_install_lays_out_the_station_with_or_without_the_demo_cameras(self):
        cases = [
            ([], PROGRAM_FILES, DEMO_FILES),
            (["/DEMO"], PROGRAM_FILES + DEMO_FILES, []),
        ]
        for options, present, absent in cases:
            with self.subTest(options=options):
                self.setUp()
                self.assertEqual(install(*options), 0)
                self.assert_files(present, absent)
                links = sorted(p.name for p in start_menu_folder().glob("*.lnk"))
                self.assertEqual(len(links), 2, links)
                self.assertIn("tavoCamera", links[0] + links[1])
                self.assertEqual(registry_value(RUN_KEY, "tavoCamera"),
                                 f'"{FOLDER}\\tavoCamera.exe"')
                self.assertEqual(registry_value(UNINSTALL_KEY, "DisplayVersion"), ARGS.version)
                self.assertEqual(registry_value(UNINSTALL_KEY, "Publisher"), "tavoCamera")
                self.assertEqual(registry_value(UNINSTALL_KEY, "InstallLocation"), FOLDER)
                self.assertEqual(registry_value(UNINSTALL_KEY, "UninstallString"),
                                 f'"{FOLDER}\\Uninstall.exe"')
                self.assertTrue(registry_value(UNINSTALL_KEY, "DisplayName").endswith("(64-bit)"))
                self.assertEqual(registry_value(UNINSTALL_KEY, "Build"), "win64")
                size = int(registry_value(UNINSTALL_KEY, "EstimatedSize"), 16)
                self.assertGreater(size, 1000)  # KiB: the exe alone is larger
                uninstaller = (self.folder / "Uninstall.exe").read_bytes()
                self.assertEqual(pe_kind(uninstaller), PE_KINDS[ARGS.arch])
                self.assertEqual(file_version(uninstaller), ARGS.version + ".0")
                for picture in icon_pictures(ARGS.icon.read_bytes()):
                    self.assertTrue(picture in uninstaller, "the uninstaller's icon")

    def test_installed_station_archives_a_recognition_and_an_upgrade_keeps_its_data(self):
        # The left camera is the second demo camera, the right one is not used: the station
        # opens what the installer wrote.
        self.assertEqual(install("/DEMO", "/LEFTIP=192.168.1.101", "/RIGHTIP="), 0)
        self.station.start()
        pictures = lambda: sorted((self.folder / "Log" / "192.168.1.101").rglob("*.jpg"))
        wait_for(lambda: pictures(), 90, "an archived picture of the demo camera")
        self.station.stop()
        self.assertFalse((self.folder / "Log" / "192.168.1.100").exists())
        picture = pictures()[0]

        settings = self.folder / "bin" / "FormLayout.ini"
        settings.write_bytes(settings.read_bytes() + b"; changed at the gate\r\n")
        library = self.folder / "ice_ipcsdk.dll"
        library.write_bytes(b"MZ the vendor's library, not the simulator")
        guide = self.folder / "README.txt"
        guide.write_bytes(b"an old guide")
        kept = {p: p.read_bytes() for p in (settings, library, picture)}

        self.assertEqual(install("/DEMO"), 0)
        for path, data in kept.items():
            self.assertEqual(path.read_bytes(), data, f"{path.name} was changed")
        self.assertTrue(guide.read_bytes().startswith(b"\xef\xbb\xbf"), "the guide was not renewed")
        self.assertEqual(registry_value(UNINSTALL_KEY, "DisplayVersion"), ARGS.version)

    def test_first_install_writes_the_camera_addresses_as_the_station_does(self):
        cases = [
            (["/LEFTIP=10.1.2.3", "/RIGHTIP=cam-right.gate"],
             settings_bytes("10.1.2.3", "cam-right.gate")),
            (["/LEFTIP=10.1.2.3"], settings_bytes("10.1.2.3", "")),
            (["/RIGHTIP=cam_2.gate"], settings_bytes("", "cam_2.gate")),
            (["/DEMO"], settings_bytes("192.168.1.100", "192.168.1.101")),
            (["/DEMO", "/LEFTIP=10.0.0.5", "/RIGHTIP="], settings_bytes("10.0.0.5", "")),
            ([], None),  # no camera chosen: no file, as before
            (["/LEFTIP=", "/RIGHTIP="], None),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                self.setUp()
                self.assertEqual(install(*options), 0)
                settings = self.folder / SETTINGS
                if expected is None:
                    self.assertFalse(settings.exists())
                else:
                    self.assertEqual(settings.read_bytes(), expected)

    def test_existing_settings_are_never_touched(self):
        settings = self.folder / SETTINGS
        settings.parent.mkdir(parents=True)
        mine = "[FrmMain_tavoCamera]\nleftIP = 10.9.9.9 \n; 闸口 2\n".encode("gbk")
        settings.write_bytes(mine)
        os.utime(settings, ns=(1_600_000_000_000_000_000,) * 2)
        before = settings.stat().st_mtime_ns
        for options in (["/LEFTIP=10.1.2.3", "/RIGHTIP=10.1.2.4"], ["/DEMO"]):
            with self.subTest(options=options):
                self.assertEqual(install(*options), 0)
                self.assertEqual(settings.read_bytes(), mine)
                self.assertEqual(settings.stat().st_mtime_ns, before)

    def test_an_address_that_is_no_address_ends_the_setup_and_changes_nothing(self):
        for option in ("/LEFTIP=10.1.2.3=x", "/RIGHTIP=[gate]", "/LEFTIP=" + "1" * 33,
                       "/RIGHTIP=10.1.2.3;rm"):
            with self.subTest(option=option):
                self.assertEqual(install(option), EXIT_BAD_ADDRESS)
                self.assertFalse(self.folder.exists())
                self.assertIsNone(registry_key(UNINSTALL_KEY))
                self.assertIsNone(registry_value(RUN_KEY, "tavoCamera"))

    def test_the_installer_accepts_exactly_the_addresses_the_station_opens(self):
        # The table of cases that the station's own test reads too.
        for verdict, address in camera_address_cases():
            with self.subTest(address=address):
                self.setUp()
                if verdict == "accept":
                    self.assertEqual(install("/LEFTIP=" + address), 0)
                    self.assertEqual((self.folder / SETTINGS).read_bytes(),
                                     settings_bytes(address, ""))
                else:
                    self.assertEqual(install("/RIGHTIP=" + address), EXIT_BAD_ADDRESS)
                    self.assertFalse(self.folder.exists())

    def test_a_fresh_install_sets_the_folders_rules_and_an_upgrade_keeps_them(self):
        self.assertEqual(install(), 0)
        user = wine_output("cmd", "/c", "echo", "%USERDOMAIN%\\%USERNAME%").strip()
        if user.startswith("%USERDOMAIN%\\"):
            user = user[len("%USERDOMAIN%\\"):]
        self.assertNotIn("%", user)
        lines = install_log(self.folder)
        rules = [line for line in lines if line.startswith("folder rules: ")]
        self.assertEqual(len(rules), 1, lines)
        command, _, outcome = rules[0][len("folder rules: "):].rpartition(" -> ")
        # Inheritance off; full control for the installing user, the Administrators and SYSTEM;
        # read and run for the Users; nothing else.
        self.assertEqual(
            command,
            rf'"C:\windows\system32\icacls.exe" "{FOLDER}" /inheritance:r /grant:r '
            rf'"{user}:(OI)(CI)F" "*S-1-5-32-544:(OI)(CI)F" "*S-1-5-18:(OI)(CI)F" '
            rf'"*S-1-5-32-545:(OI)(CI)RX"')
        # Wine's icacls sets nothing that could be read back: the call is made and answers.
        self.assertRegex(outcome, r"^(-?\d+|error)$")
        sys.stderr.write(f"icacls under Wine answered {outcome}\n")

        # An upgrade keeps the rules: no second command.
        self.assertEqual(install(), 0)
        lines = install_log(self.folder)
        self.assertEqual(len([line for line in lines if line.startswith("folder rules: \"")]), 1,
                         lines)

    def test_an_upgrade_keeps_the_choices_made_before(self):
        def remove_shortcut():
            shutil.rmtree(start_menu_folder())

        # (first install's options, what the integrator did meanwhile, the upgrade's options,
        #  then: start entry, Start-menu shortcut, demo cameras)
        cases = [
            (["/NOAUTOSTART"], None, [], False, True, False),
            (["/DEMO"], remove_shortcut, [], True, False, True),
            ([], None, ["/NOAUTOSTART"], False, True, False),
            ([], None, ["/DEMO"], True, True, True),
        ]
        for first, meanwhile, upgrade, autostart, shortcut, demo in cases:
            with self.subTest(first=first, upgrade=upgrade):
                self.setUp()
                self.assertEqual(install(*first), 0)
                if meanwhile:
                    meanwhile()
                self.assertEqual(install(*upgrade), 0)
                self.assertEqual(registry_value(RUN_KEY, "tavoCamera") is not None, autostart)
                self.assertEqual(start_menu_folder().is_dir(), shortcut)
                self.assertEqual((self.folder / "sim").is_dir(), demo)
                self.assertEqual(registry_value(UNINSTALL_KEY, "Autostart"),
                                 "0x1" if autostart else "0x0")
                self.assertEqual(registry_value(UNINSTALL_KEY, "StartMenu"),
                                 "0x1" if shortcut else "0x0")
                self.assertEqual(registry_value(UNINSTALL_KEY, "DemoCameras"),
                                 "0x1" if demo else "0x0")

    def test_the_size_shown_is_the_programs_and_not_the_archives(self):
        self.assertEqual(install("/DEMO"), 0)
        archive = self.folder / "Log" / "192.168.1.100" / "2026" / "12" / "11"
        archive.mkdir(parents=True)
        (archive / "20261211081500_A12345.jpg").write_bytes(b"\xff" * (30 << 20))
        self.assertEqual(install("/DEMO"), 0)
        program = sum(p.stat().st_size for p in self.folder.rglob("*")
                      if p.is_file() and not p.relative_to(self.folder).parts[0] == "Log")
        size = int(registry_value(UNINSTALL_KEY, "EstimatedSize"), 16)
        self.assertAlmostEqual(size, program / 1024, delta=program / 1024 / 20)

    def need_other_build_dll(self):
        if not ARGS.other_build_dll:
            self.skipTest("no 32-bit DLL: the i686 mingw-w64 compiler was not found")
        return ARGS.other_build_dll.read_bytes()

    def test_the_64_bit_setup_refuses_a_32_bit_station_and_changes_nothing(self):
        other_build = self.need_other_build_dll()
        self.assertEqual(pe_kind(other_build), PE_KINDS["win32"])
        elsewhere = FOLDER + "-elsewhere"
        # The 32-bit setup's install, as it leaves it: its exe in the folder, its registration.
        self.assertEqual(install("/DEMO"), 0)
        (self.folder / "tavoCamera.exe").write_bytes(other_build)
        wine("reg", "add", UNINSTALL_KEY, "/v", "Build", "/d", "win32", "/f", check=True)
        wine("reg", "add", UNINSTALL_KEY, "/v", "DisplayName", "/d", "tavoCamera (32-bit)", "/f",
             check=True)
        before = snapshot(self.folder)
        registration = registry_key(UNINSTALL_KEY)
        run_entry = registry_value(RUN_KEY, "tavoCamera")

        # Over it, and into another folder (which would take the station's registration).
        for folder in (FOLDER, elsewhere):
            with self.subTest(folder=folder):
                result = wine(str(ARGS.installer), "/S", "/LEFTIP=10.1.2.3", "/D=" + folder)
                self.assertEqual(result.returncode, EXIT_OTHER_BUILD)
                self.assertEqual(snapshot(self.folder), before)
                self.assertFalse(host_path(elsewhere).exists())
                self.assertEqual(registry_key(UNINSTALL_KEY), registration)
                self.assertEqual(registry_value(RUN_KEY, "tavoCamera"), run_entry)

    def test_the_station_says_when_the_camera_library_is_of_the_other_build(self):
        other_build = self.need_other_build_dll()
        self.assertEqual(install("/LEFTIP=192.168.1.100"), 0)
        (self.folder / "ice_ipcsdk.dll").write_bytes(other_build)
        self.station.start()
        self.station.stop()
        logs = list((self.folder / "Log").glob("ErrorLog_*.txt"))
        text = b"".join(p.read_bytes() for p in logs).decode("gbk")
        library = FOLDER + "\\ice_ipcsdk.dll"
        self.assertIn(f"摄像头库无法加载：{library} 是 32 位的库，本程序是 64 位的", text)

    def test_install_and_uninstall_while_the_station_runs_change_nothing_and_fail(self):
        self.assertEqual(install("/DEMO"), 0)
        self.station.start()
        before = installer_owned(snapshot(self.folder))
        run_entry = registry_value(RUN_KEY, "tavoCamera")

        self.assertEqual(install("/DEMO"), EXIT_STATION_RUNNING)
        # In place (_?=), the uninstaller's own exit code is the answer.
        uninstaller = wine(FOLDER + r"\Uninstall.exe", "/S", "_?=" + FOLDER).returncode
        self.assertEqual(uninstaller, EXIT_STATION_RUNNING)

        self.station.stop()
        self.assertEqual(installer_owned(snapshot(self.folder)), before)
        self.assertEqual(registry_value(RUN_KEY, "tavoCamera"), run_entry)
        self.assertTrue(start_menu_folder().is_dir())

    def test_uninstall_removes_the_program_and_keeps_logs_and_settings(self):
        # The simulator goes with the program while it is the installed file; a library put
        # there since (the vendor's) stays.
        cases = [("installed simulator", False, False), ("vendor's library", True, True)]
        for name, replace_library, library_kept in cases:
            with self.subTest(library=name):
                self.setUp()
                self.assertEqual(install("/DEMO"), 0)
                log = self.folder / "Log" / "192.168.1.100" / "2026" / "12" / "11"
                log.mkdir(parents=True)
                (log / "20261211081500_A12345.jpg").write_bytes(b"a picture")
                if replace_library:
                    (self.folder / "ice_ipcsdk.dll").write_bytes(b"MZ the vendor's library")
                settings = (self.folder / "bin" / "FormLayout.ini").read_bytes()

                self.assertEqual(wine(FOLDER + r"\Uninstall.exe", "/S").returncode, 0)
                # The uninstaller runs from a copy of itself and removes the original last.
                wait_for(lambda: not (self.folder / "Uninstall.exe").exists(), 120,
                         "the uninstaller's end")
                wait_for(lambda: registry_value(UNINSTALL_KEY, "DisplayVersion") is None, 30,
                         "the removal of the registration")

                self.assert_files([], PROGRAM_FILES + ["sim"])
                self.assertEqual((self.folder / "ice_ipcsdk.dll").exists(), library_kept)
                self.assertEqual((log / "20261211081500_A12345.jpg").read_bytes(), b"a picture")
                self.assertEqual((self.folder / "bin" / "FormLayout.ini").read_bytes(), settings)
                self.assertFalse(start_menu_folder().exists())
                self.assertIsNone(registry_value(RUN_KEY, "tavoCamera"))


def main() -> None:
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True, type=pathlib.Path)
    parser.add_argument("--wine-run", required=True, type=pathlib.Path)
    parser.add_argument("--prefix", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--icon", required=True, type=pathlib.Path)
    parser.add_argument("--arch", default="win64", choices=sorted(PE_KINDS))
    parser.add_argument("--other-build-dll", default="",
                        help="a 32-bit DLL; empty or absent: its tests are skipped")
    ARGS, rest = parser.parse_known_args()
    ARGS.other_build_dll = pathlib.Path(ARGS.other_build_dll) if ARGS.other_build_dll else None
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
