"""A headless KDE Plasma compositor: KWin's virtual backend with XWayland,
its built-in global shortcut service (kglobalaccel) and, started by the bus
when asked, xdg-desktop-portal with KDE's backend."""
import os
import shutil
import stat

from private_desktop import PrivateDesktop
from tobrin_e2e import wait_until

KWIN = shutil.which("kwin_wayland")


class KWinSession(PrivateDesktop):
    desktop = "KDE"

    def start(self):
        self.start_bus()
        # kwin_wayland carries the file capability cap_sys_resource (to raise
        # its file limit); where the capability bounding set lacks it, as in
        # CI's container, the kernel refuses to run that file. A copy has no
        # capabilities and runs the same.
        kwin = os.path.join(self.base, "kwin_wayland")
        shutil.copyfile(KWIN, kwin)
        os.chmod(kwin, stat.S_IRWXU)
        # KWin runs this once XWayland is up, with the displays in its
        # environment; services the bus starts later get them too.
        env_file = os.path.join(self.runtime, "session-env")
        started = os.path.join(self.base, "started.sh")
        with open(started, "w", encoding="utf-8") as out:
            out.write("#!/bin/sh\n"
                      "dbus-update-activation-environment DISPLAY XAUTHORITY WAYLAND_DISPLAY\n"
                      f'echo "$DISPLAY $XAUTHORITY" > {env_file}.part\n'
                      f"mv {env_file}.part {env_file}\n")
        os.chmod(started, stat.S_IRWXU)
        compositor = self.spawn([kwin, "--virtual", "--width", "1920", "--height", "1080",
                                 "--xwayland", "--socket", self.wayland_name, started], "kwin")
        wait_until(lambda: os.path.exists(env_file) or compositor.poll() is not None, 60,
                   "KWin and XWayland")
        if not os.path.exists(env_file):
            raise RuntimeError(f"KWin did not start:\n{self.read_log('kwin')}")
        with open(env_file, encoding="utf-8") as f:
            self.display, self.xauthority = (f.read().split() + [None])[:2]
        wait_until(lambda: self.owns("org.kde.kglobalaccel"), 30, "KDE's shortcut service")
        return self

    def components(self):
        """The object paths of kglobalaccel's components."""
        return set(self.call("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
                             "allComponents")[0])
