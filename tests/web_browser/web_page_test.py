#!/usr/bin/python3
"""The archive page in a real browser: headless Chromium driven by Selenium
over the real veldoran-web serving the web fixture's archive. The logger's
time zone (Europe/Berlin) is not the browser's (America/New_York), so a time
read in the browser's own zone shows as a wrong hour.

What is checked is what a user sees: the strip's pixels in screenshots (saved
in the output folder), the times the page shows, the sound playing, the files
a download leaves, the server's access log.

    web_page_test.py --web veldoran-web --clip veldoran-clip --fixture web_fixture --output DIR
"""
import argparse
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image
from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import status_on_bus

STATION_ZONE = "Europe/Berlin"
BROWSER_ZONE = "America/New_York"
# The strip's colours (web/page/strip.js): audio and silence.
AUDIO = (0x1F, 0x6F, 0xB2)
SILENCE = (0xE0, 0x90, 0x0F)
MINUTE_US = 60_000_000

ARGS = None


def wait_for(what, check, timeout=15.0):
    """check()'s first true value within `timeout` seconds; fails naming `what`."""
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"{what}: not seen within {timeout} s")
        time.sleep(0.1)


class ArchiveServer:
    """The fixture's archive under a private HOME and veldoran-web serving it."""

    def __init__(self, work, bus):
        self.home = os.path.join(work, "home")
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local/share"), TZ=STATION_ZONE, LC_ALL="C.UTF-8")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        made = subprocess.run([ARGS.fixture, self.home], env=self.env, capture_output=True, text=True, check=True)
        self.archive = json.loads(made.stdout)
        shown = subprocess.run([ARGS.web, "--show-token"], env=self.env, capture_output=True, text=True, check=True)
        self.token = shown.stdout.strip()
        self.log_path = os.path.join(ARGS.output, "veldoran-web.log")
        self.log = open(self.log_path, "w")
        self.start("127.0.0.1:0")

    def start(self, listen):
        self.process = subprocess.Popen([ARGS.web, "--listen", listen, "--access-log"], env=self.env,
                                        stdout=subprocess.PIPE, stderr=self.log, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 20)
        line = self.process.stdout.readline() if ready else ""
        found = re.match(r"veldoran-web: serving the archive at (http://127\.0\.0\.1:(\d+)/)$", line.strip())
        if not found:
            self.stop()
            raise AssertionError(f"veldoran-web did not say where it serves: {line!r}")
        self.url, self.port = found.group(1), found.group(2)

    def stop_serving(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=15)

    def serve_again(self):
        """veldoran-web started again where it served, as after a restart."""
        self.start(f"127.0.0.1:{self.port}")

    def access_log(self):
        with open(self.log_path) as f:
            return f.read()

    def clip(self, first, last, out, fmt="wav"):
        """veldoran-clip's file of the range, as the logger's operator would cut it."""
        cut = subprocess.run([ARGS.clip, "--format", fmt, "--output", out, first, last], env=self.env,
                             capture_output=True, text=True)
        if cut.returncode not in (0, 3):  # 3: complete, with a gap of silence
            raise AssertionError(f"veldoran-clip {first} {last}: {cut.returncode} {cut.stderr}")
        with open(out, "rb") as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=15)
        self.log.close()


def start_browser(work):
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                "--autoplay-policy=no-user-gesture-required", "--window-size=1920,1080",
                "--force-device-scale-factor=1", "--lang=en-US", f"--user-data-dir={work}/chromium"):
        options.add_argument(arg)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    env = dict(os.environ, TZ=BROWSER_ZONE)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver", env=env), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver, downloads


def matches(pixel, colour, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel[:3], colour))


class ArchivePageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="veldoran-page-")
        cls.bus = status_on_bus.PrivateBus()
        cls.status = status_on_bus.ServedStatus(cls.bus)
        cls.server = cls.driver = None
        try:
            cls.server = ArchiveServer(cls.work, cls.bus)
            cls.driver, cls.downloads = start_browser(cls.work)
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.driver:
            cls.driver.quit()
        if cls.server:
            cls.server.stop()
        cls.status.stop()
        cls.bus.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.allowed = []  # console errors a test provokes on purpose (URL parts)

    def tearDown(self):
        severe = [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        unexpected = [m for m in severe if not any(part in m for part in self.allowed)]
        self.assertEqual([], unexpected, "console errors")

    # ---- helpers -------------------------------------------------------

    def sign_in(self, token):
        d = self.driver
        d.get(self.server.url + "login")
        field = d.find_element(By.ID, "token")
        self.assertEqual("Access token", d.find_element(By.CSS_SELECTOR, "label[for=token]").text)
        field.send_keys(token)
        page = d.find_element(By.TAG_NAME, "html")
        d.find_element(By.CSS_SELECTOR, "form button[type=submit]").click()
        wait_for("the answer to the sign-in", lambda: self.gone(page))

    @staticmethod
    def gone(element):
        try:
            element.tag_name
            return False
        except StaleElementReferenceException:
            return True

    def open_day(self, date):
        """The page fresh (no selection, nothing playing) showing `date`."""
        d = self.driver
        d.get(self.server.url)
        if d.current_url.endswith("/login"):
            self.sign_in(self.server.token)
        # The page opens on the newest day; the calendar is drawn again then.
        wait_for("the newest day shown", lambda: d.find_elements(By.CSS_SELECTOR, "#calendar [aria-pressed=true]"))
        d.find_element(By.CSS_SELECTOR, f'button[data-date="{date}"]').click()
        wait_for(f"{date} shown", lambda: d.find_elements(By.CSS_SELECTOR, f'button[data-date="{date}"][aria-pressed=true]'))
        strip = d.find_element(By.ID, "strip")
        d.execute_script("arguments[0].scrollIntoView({block: 'center'})", strip)
        # The layout settles (the status line, the calendar) before the strip is measured.
        last = None
        def settled():
            nonlocal last
            now, last = last, self.rect(strip)
            time.sleep(0.2)
            return now == last
        wait_for("the strip in place", settled)
        return strip

    def rect(self, element):
        return self.driver.execute_script(
            "const r = arguments[0].getBoundingClientRect();"
            "return {left: r.left, top: r.top, width: r.width, height: r.height, right: r.right};", element)

    def press(self, keys):
        """The last key with the others held, as a hand would."""
        chord = ActionChains(self.driver)
        for key in keys[:-1]:
            chord.key_down(key)
        chord.send_keys(keys[-1])
        for key in keys[:-1]:
            chord.key_up(key)
        chord.perform()

    def screenshot(self, name):
        path = os.path.join(ARGS.output, name)
        self.driver.save_screenshot(path)
        return Image.open(path).convert("RGB")

    def column(self, image, box, minute, minutes=1440, dpr=1.0):
        """The pixels of the strip's column of `minute`, top to bottom."""
        x = int((box["left"] + (minute + 0.5) * box["width"] / minutes) * dpr)
        return [image.getpixel((x, y)) for y in range(int(box["top"] * dpr), int((box["top"] + box["height"]) * dpr))]

    def minute_x(self, box, minute):
        """A viewport x inside `minute`'s column, and the minute the page reads there."""
        x = int(box["left"] + (minute + 0.5) * box["width"] / 1440)
        return x, int((x - box["left"]) * 1440 / box["width"])

    def pointer(self, y, *steps):
        """Pointer steps at viewport coordinates: ("move", x), ("down",), ("up",)."""
        actions = ActionBuilder(self.driver)
        for step in steps:
            if step[0] == "move":
                actions.pointer_action.move_to_location(step[1], y)
            elif step[0] == "down":
                actions.pointer_action.pointer_down()
            else:
                actions.pointer_action.pointer_up()
        actions.perform()

    def minute_text(self, minute):
        return f"{minute // 60:02d}:{minute % 60:02d}"

    def downloaded(self, name):
        path = os.path.join(self.downloads, name)
        wait_for(f"the download {name}", lambda: os.path.exists(path), timeout=30)
        wait_for(f"the download {name} finished",
                 lambda: not [f for f in os.listdir(self.downloads) if f.endswith(".crdownload")], timeout=30)
        with open(path, "rb") as f:
            return f.read()

    # ---- tests ---------------------------------------------------------

    def test_login_page_refuses_a_wrong_token_and_then_takes_the_right_one(self):
        d = self.driver
        d.delete_all_cookies()
        d.get(self.server.url)
        self.assertTrue(d.current_url.endswith("/login"), d.current_url)
        self.assertIn("veldoran-web --show-token", d.find_element(By.TAG_NAME, "body").text)
        self.allowed = ["/login"]  # the refusal is a 401
        self.sign_in("0" * 64)
        self.assertIn("That is not the access token.", d.find_element(By.TAG_NAME, "body").text)
        self.screenshot("login-refused.png")
        self.sign_in(self.server.token)
        wait_for("the calendar", lambda: d.find_elements(By.CSS_SELECTOR, "#calendar button[data-date]"))
        self.assertEqual(self.server.url, d.current_url)
        dates = [b.get_attribute("data-date") for b in d.find_elements(By.CSS_SELECTOR, "#calendar button[data-date]")]
        self.assertEqual(["2027-01-01", "2027-01-02"], dates)  # a month's grid runs forward
        self.assertEqual("2027-01-02", d.find_element(By.CSS_SELECTOR, "#calendar button[aria-pressed=true]")
                         .get_attribute("data-date"), "the newest day is shown first")

    def test_day_strip_draws_minutes_where_logs_are_and_nothing_in_the_gap(self):
        strip = self.open_day("2027-01-01")
        box = self.rect(strip)
        image = self.screenshot("day-2027-01-01.png")
        counts = lambda minute, colour: sum(matches(p, colour) for p in self.column(image, box, minute))
        cases = [  # name, minutes, audio drawn, silence drawn
            ("the rising tone 10:00-10:30", range(600, 630), True, False),
            ("the gap 10:30-10:45", range(631, 644), False, False),
            ("the digital silence 10:45-11:00", range(646, 659), False, True),
            ("the chain across midnight 23:55-24:00", range(1435, 1440), True, False),
            ("the hours without logs", range(0, 600, 37), False, False),
        ]
        for name, minutes, audio, silence in cases:
            with self.subTest(name):
                for minute in minutes:
                    self.assertEqual(audio, counts(minute, AUDIO) > 0, f"audio at {self.minute_text(minute)}")
                    self.assertEqual(silence, counts(minute, SILENCE) > 0, f"silence at {self.minute_text(minute)}")
        self.assertGreater(counts(629, AUDIO), counts(601, AUDIO) + 10, "a louder minute is a taller column")

        # Each event's mark names it, its time and its words under the pointer,
        # and the list under the strip holds the same line.
        start = self.server.archive["days"][0]["startUs"]
        names = {"alarm-raised": "alarm raised", "alarm-cleared": "alarm cleared",
                 "deleted-by-ring-buffer": "log deleted by the ring buffer", "audio-lost": "audio lost"}
        listed = [e.text for e in self.driver.find_elements(By.CSS_SELECTOR, "#day-events button")]
        self.assertEqual(len(self.server.archive["events"]), len(listed))
        for event, line in zip(self.server.archive["events"], listed):
            with self.subTest(event["kind"]):
                seconds = (event["timeUs"] - start) // 1_000_000
                x = int(box["left"] + seconds / 60 * box["width"] / 1440)
                self.pointer(int(box["top"] + 7), ("move", x))
                words = (f"{seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"
                         f" {names[event['kind']]}: {event['detail']}")
                self.assertIn(words, self.driver.find_element(By.ID, "readout").text)
                self.assertIn(words, strip.get_attribute("title"), "the mark's tooltip")
                self.assertEqual(words, line)

    def test_clicking_a_minute_plays_it_in_station_time_and_keys_move_it(self):
        d = self.driver
        strip = self.open_day("2027-01-01")
        box = self.rect(strip)
        x, minute = self.minute_x(box, 615)
        self.pointer(int(box["top"] + box["height"] / 2), ("move", x), ("down",), ("up",))
        player = d.find_element(By.ID, "player")
        current = lambda: d.execute_script("return arguments[0].currentTime", player)
        wait_for("the audio playing", lambda: current() > 1.0)
        first = current()
        wait_for("the audio going on", lambda: current() > first + 0.5)
        position = d.find_element(By.ID, "position").text
        self.assertRegex(position, rf"^Playing 2027-01-01 {self.minute_text(minute)}:\d\d$")
        self.screenshot("playing.png")

        def shown_seconds():
            text = d.find_element(By.ID, "position").text
            h, m, s = map(int, re.search(r"(\d\d):(\d\d):(\d\d)$", text).groups())
            return h * 3600 + m * 60 + s

        for name, keys, step in (("right: 10 s on", [Keys.ARROW_RIGHT], 10),
                                 ("shift+right: a minute on", [Keys.SHIFT, Keys.ARROW_RIGHT], 60),
                                 ("left: 10 s back", [Keys.ARROW_LEFT], -10)):
            with self.subTest(name):
                before = shown_seconds()
                self.press(keys)
                moved = shown_seconds() - before
                self.assertTrue(step <= moved <= step + 2, f"moved {moved} s")
        ActionChains(d).send_keys(" ").perform()
        wait_for("paused by space", lambda: d.execute_script("return arguments[0].paused", player))
        self.assertTrue(d.find_element(By.ID, "position").text.startswith("Paused at 2027-01-01 "))

        # Zooming in keeps the time being played in view (at 10:15 it lies far
        # from the day's middle, which a zoom about the middle would show).
        for _ in range(3):
            d.find_element(By.ID, "zoom-in").click()
        self.assertEqual("8×", d.find_element(By.ID, "zoom-level").text)
        seen = d.execute_script(
            "const s = document.getElementById('strip-scroll'), c = document.getElementById('strip');"
            "const x = (arguments[0] / 1440) * c.getBoundingClientRect().width;"
            "return x >= s.scrollLeft && x <= s.scrollLeft + s.clientWidth;", minute)
        self.assertTrue(seen, "the playing minute is out of view after zooming in")

        # The access log names the range the page asked for, an hour from the
        # click, once the player's reading ends (the page is left, so the
        # hour may not have been sent whole).
        d.get("about:blank")
        line = wait_for("the /audio line in the access log", lambda: re.search(
            rf"^GET /audio 20[06] from 2027-01-01 {self.minute_text(minute)}:(\d\d)\.000"
            rf" to 2027-01-01 {self.minute_text(minute + 60)}:(\d\d)\.000 bytes \d+-\d+ \(\d+ bytes\)( not sent whole)?$",
            self.server.access_log(), re.M))
        self.assertEqual(line.group(1), line.group(2))
        self.assertNotIn(self.server.token, self.server.access_log())

    def test_keys_act_after_a_click_on_a_button_and_move_a_cursor_on_the_focused_strip(self):
        d = self.driver
        self.open_day("2027-01-02")
        position = d.find_element(By.ID, "position")
        readout = d.find_element(By.ID, "readout")
        zoom_in = d.find_element(By.ID, "zoom-in")
        # Tab onto the strip: its cursor starts at the day's first audio and
        # the arrows move it (Shift 10 minutes), not the playing time.
        zoom_in.send_keys(Keys.TAB)
        self.assertEqual("strip", d.switch_to.active_element.get_attribute("id"))
        self.assertTrue(readout.text.startswith("00:00:00: audio"), readout.text)
        cases = [  # name, keys, the readout's start
            ("right: a minute on", [Keys.ARROW_RIGHT], "00:01:00: audio"),
            ("shift+right: 10 minutes on", [Keys.SHIFT, Keys.ARROW_RIGHT], "00:11:00: audio"),
            ("left: a minute back", [Keys.ARROW_LEFT], "00:10:00: audio"),
            ("home: the day's start", [Keys.HOME], "00:00:00: audio"),
        ]
        for name, keys, words in cases:
            with self.subTest(name):
                self.press(keys)
                self.assertTrue(readout.text.startswith(words), readout.text)
        ActionChains(d).send_keys(Keys.ARROW_RIGHT * 5).perform()
        self.screenshot("strip-cursor.png")
        ActionChains(d).send_keys(Keys.HOME).perform()
        self.assertEqual("Nothing is playing.", position.text)
        ActionChains(d).send_keys(Keys.ENTER).perform()
        wait_for("Enter playing from the cursor", lambda: re.match(r"Playing 2027-01-02 00:00:0\d$", position.text))
        # Off the strip (onto the zoom button, by the keyboard) the arrows move
        # the playing time: back past the day's first audio into the day before.
        ActionChains(d).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual("zoom-in", d.switch_to.active_element.get_attribute("id"))
        ActionChains(d).send_keys(Keys.ARROW_LEFT).perform()
        wait_for("the day before playing", lambda: re.match(r"Playing 2027-01-01 23:59:[45]\d$", position.text))
        self.assertEqual("true", d.find_element(By.CSS_SELECTOR, 'button[data-date="2027-01-01"]')
                         .get_attribute("aria-pressed"), "the strip shows the day being played")
        # A zoom button clicked with the mouse: space pauses instead of zooming again.
        ActionChains(d).click(d.find_element(By.ID, "zoom-in")).perform()
        self.assertEqual("2×", d.find_element(By.ID, "zoom-level").text)
        ActionChains(d).send_keys(" ").perform()
        wait_for("paused by space", lambda: position.text.startswith("Paused at 2027-01-01 23:59:"))
        self.assertEqual("2×", d.find_element(By.ID, "zoom-level").text)
        self.screenshot("keys.png")

    def test_playing_goes_on_into_the_next_day_when_the_days_last_log_ends(self):
        d = self.driver
        self.open_day("2027-01-01")
        for _ in range(3):
            d.find_element(By.ID, "zoom-in").click()
        self.assertEqual("8×", d.find_element(By.ID, "zoom-level").text)
        scroller = d.find_element(By.ID, "strip-scroll")
        d.execute_script("arguments[0].scrollLeft = arguments[0].scrollWidth", scroller)
        box = self.rect(d.find_element(By.ID, "strip"))
        view = self.rect(scroller)
        self.assertLess(box["left"], 0, "the strip is scrolled to its end")
        self.pointer(int(box["top"] + box["height"] / 2), ("move", int(view["right"]) - 3), ("down",), ("up",))
        position = d.find_element(By.ID, "position")
        wait_for("the day's last seconds playing", lambda: re.match(r"Playing 2027-01-01 23:59:[45]\d$", position.text))
        wait_for("the next day playing", lambda: re.match(r"Playing 2027-01-02 00:00:\d\d$", position.text), timeout=30)
        self.assertEqual("true", d.find_element(By.CSS_SELECTOR, 'button[data-date="2027-01-02"]')
                         .get_attribute("aria-pressed"), "the strip shows the day being played")
        self.screenshot("next-day.png")

    def test_downloaded_clips_are_the_clip_engines_audio(self):
        d = self.driver
        strip = self.open_day("2027-01-01")
        box = self.rect(strip)
        x0, first = self.minute_x(box, 627)
        x1, last = self.minute_x(box, 631)
        self.pointer(int(box["top"] + box["height"] / 2), ("move", x0), ("down",), ("move", (x0 + x1) // 2),
                     ("move", x1), ("up",))
        dragged_from = f"2027-01-01 {self.minute_text(first)}:00"
        dragged_to = f"2027-01-01 {self.minute_text(last + 1)}:00"
        self.assertEqual(dragged_from, d.find_element(By.ID, "clip-from").get_attribute("value"))
        self.assertEqual(dragged_to, d.find_element(By.ID, "clip-to").get_attribute("value"))
        self.screenshot("clip-dragged.png")
        cases = [  # name, typed (None: as dragged), format, file name, compared
            ("dragged across the gap's start, WAV", None, "wav",
             f"2027-01-01_{self.minute_text(first).replace(':', '-')}-00_to_"
             f"{self.minute_text(last + 1).replace(':', '-')}-00.wav", (dragged_from, dragged_to)),
            ("typed across midnight, FLAC", ("2027-01-01 23:58:00", "+4m"), "flac",
             "2027-01-01_23-58-00_to_2027-01-02_00-02-00.flac", ("2027-01-01 23:58:00", "2027-01-02 00:02:00")),
        ]
        for name, typed, fmt, file_name, (clip_from, clip_to) in cases:
            with self.subTest(name):
                if typed:
                    for field, text in zip(("clip-from", "clip-to"), typed):
                        element = d.find_element(By.ID, field)
                        element.clear()
                        element.send_keys(text)
                d.find_element(By.CSS_SELECTOR, f"#clip-format option[value={fmt}]").click()
                d.find_element(By.ID, "clip-download").click()
                got = self.downloaded(file_name)
                reference = self.server.clip(clip_from, clip_to, os.path.join(self.work, "reference." + fmt), fmt)
                if fmt == "wav":
                    self.assertEqual(reference, got, "the WAV's bytes")
                else:
                    self.assertTrue(got.startswith(b"fLaC"))
                    raw = lambda data: subprocess.run(["sox", "-t", "flac", "-", "-t", "raw", "-"], input=data,
                                                      capture_output=True, check=True).stdout
                    self.assertEqual(raw(reference), raw(got), "the FLAC's audio")
                    self.assertGreater(len(raw(got)), 4 * 60 * 8000 * 2 - 1)

    def test_a_clip_range_that_cannot_be_cut_is_explained_and_nothing_is_downloaded(self):
        d = self.driver
        self.open_day("2027-01-01")
        before = sorted(os.listdir(self.downloads))
        self.allowed = ["/audio"]  # the server's refusals are 4xx answers
        cases = [  # name, from, to, the message's words
            ("reversed", "2027-01-01 10:20:00", "2027-01-01 10:10:00", "To must be after From."),
            ("over 24 hours", "2027-01-01 10:00:00", "2027-01-02 10:00:01", "at most 24 hours"),
            ("not a time", "2027-13-01 10:00", "+5m", "2027-13-01"),
            ("no log there", "2027-01-01 10:35:00", "+5m", "no log"),
            ("empty", "", "", "From: give the clip's start"),
        ]
        for name, first, last, words in cases:
            with self.subTest(name):
                for field, text in (("clip-from", first), ("clip-to", last)):
                    element = d.find_element(By.ID, field)
                    element.clear()
                    element.send_keys(text)
                d.find_element(By.ID, "clip-download").click()
                message = d.find_element(By.ID, "clip-message")
                wait_for(f"a message with {words!r}", lambda: words in message.text)
                self.assertIn("error", message.get_attribute("class"))
        time.sleep(1)
        self.assertEqual(before, sorted(os.listdir(self.downloads)))
        self.assertTrue(d.current_url.startswith(self.server.url), "the page stays")
        # A token no longer taken leads to the sign-in, as everywhere on the page.
        d.delete_all_cookies()
        for field, text in (("clip-from", "2027-01-01 10:00:00"), ("clip-to", "+1m")):
            element = d.find_element(By.ID, field)
            element.clear()
            element.send_keys(text)
        d.find_element(By.ID, "clip-download").click()
        wait_for("the sign-in", lambda: d.current_url.endswith("/login"))
        self.assertEqual(before, sorted(os.listdir(self.downloads)))

    def test_phone_width_shows_the_strip_and_the_controls_without_overflow(self):
        d = self.driver
        d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                          {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        try:
            strip = self.open_day("2027-01-01")
            self.assertLessEqual(d.execute_script("return document.documentElement.scrollWidth"), 390)
            for control in ("strip-scroll", "zoom-in", "zoom-out", "player", "clip-from", "clip-to",
                            "clip-format", "clip-download", "now", "calendar"):
                with self.subTest(control):
                    box = self.rect(d.find_element(By.ID, control))
                    self.assertGreaterEqual(box["left"], 0)
                    self.assertLessEqual(box["right"], 390)
                    self.assertGreater(box["width"], 0)
            box = self.rect(strip)
            self.assertEqual(round(box["width"] * 3), d.execute_script("return arguments[0].width", strip),
                             "the canvas has a pixel for each of the screen's")
            image = self.screenshot("phone-2027-01-01.png")
            audio = lambda minute: any(matches(p, AUDIO) for p in self.column(image, box, minute, dpr=3))
            self.assertTrue(all(audio(m) for m in range(601, 629)), "the tone's minutes are drawn")
            self.assertFalse(any(audio(m) for m in range(633, 643)), "the gap is empty")

            for _ in range(2):
                d.find_element(By.ID, "zoom-in").click()
            self.assertEqual("4×", d.find_element(By.ID, "zoom-level").text)
            scroller = d.find_element(By.ID, "strip-scroll")
            self.assertGreater(d.execute_script("return arguments[0].scrollWidth", scroller),
                               3 * d.execute_script("return arguments[0].clientWidth", scroller))
            self.assertLessEqual(d.execute_script("return document.documentElement.scrollWidth"), 390)
            self.screenshot("phone-zoomed.png")
        finally:
            d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_live_status_shows_the_loggers_values_and_when_it_is_not_running(self):
        d = self.driver
        self.open_day("2027-01-02")
        started = 1798896600  # 2027-01-02 13:30 UTC, 14:30 at the logger
        recording = dict(Recording=True, CurrentLog="/home/ann/Veldoran Log Data/270102143000 .wav",
                         RecordingDrive="C:", LogStarted=started, SecondsAvailable=123456, FramesLost=0,
                         LogCount=46, Peak=-12.5, SilentSeconds=75, InputOk=True, Alarms=["silence", "space"])
        idle = dict(status_on_bus.IDLE, SecondsAvailable=7200, LogCount=46)
        cases = [  # name, served (None: VELDORAN gone), the state line, the details shown, the alarms
            ("recording with two alarms", recording, "Recording since 2027-01-02 14:30:00",
             {"now-drive": "C:", "now-log": "270102143000 .wav", "now-peak": "-12.5 dBFS",
              "now-silent": "1 min 15 s", "now-available": "34:17", "now-lost": "0"}, ["silence", "space"]),
            ("idle", idle, "Not recording", {"now-available": "2:00", "now-peak": "silence"}, []),
            ("not running", None, "VELDORAN is not running", None, []),
        ]
        state = d.find_element(By.ID, "now-state")
        for name, served, line, details, alarms in cases:
            with self.subTest(name):
                if served is None:
                    self.status.withdraw()
                else:
                    self.status.serve(**served)
                wait_for(f"the state {line!r}", lambda: state.text == line, timeout=10)
                self.assertEqual(details is not None, d.find_element(By.ID, "now-details").is_displayed())
                for field, text in (details or {}).items():
                    self.assertIn(text, d.find_element(By.ID, field).text, field)
                badges = d.find_elements(By.CSS_SELECTOR, "#now-alarms li")
                self.assertEqual(alarms, [b.text for b in badges])
                self.screenshot(f"status-{name.replace(' ', '-')}.png")
                if alarms:
                    # A new peak with the same alarms: the alarm list, a live
                    # region, is left as it is, so nothing is announced again.
                    self.status.serve(**dict(served, Peak=-20.0))
                    wait_for("the new peak", lambda: d.find_element(By.ID, "now-peak").text == "-20.0 dBFS")
                    self.assertFalse(any(self.gone(b) for b in badges), "the alarm badges drawn again")

        # The stream lost (veldoran-web restarted): none of the last values
        # stays in view as if live; the next status draws them again.
        self.status.serve(**recording)
        wait_for("recording again", lambda: state.text.startswith("Recording since"), timeout=10)
        self.allowed = ["/events", "/api/status"]
        self.server.stop_serving()
        try:
            wait_for("the stream's loss shown", lambda: state.text.startswith("The archive server cannot be reached"))
            self.assertFalse(d.find_element(By.ID, "now-details").is_displayed())
            self.assertEqual([], d.find_elements(By.CSS_SELECTOR, "#now-alarms li"))
            self.screenshot("status-unreachable.png")
        finally:
            self.server.serve_again()
        wait_for("the status again", lambda: state.text.startswith("Recording since"), timeout=20)
        self.assertEqual(["silence", "space"], [b.text for b in d.find_elements(By.CSS_SELECTOR, "#now-alarms li")])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("web", "clip", "fixture", "output"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.output, exist_ok=True)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
