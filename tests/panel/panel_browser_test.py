#!/usr/bin/env python3
"""The panel's page in headless Chromium, driven by Selenium, with every
host but 127.0.0.1 unreachable (Chromium's host-resolver rules): the page
must load and work offline, and it may ask for nothing but the panel.

- A lab host (view on) sets a relay: the lamp is on within 200 ms of the
  host's call (timed in the page as the lamp changes).
- The page's Freeze button freezes the host's clock: the host's next
  readings are the frozen instant's; Release sets it running again.
- The soft front panel of the lab DLL, its log on: a relay switched from
  the keyboard and the double view written from its field are calls of
  the DLL (stdsb, stdsad) and read back by it (stdrsb, stdrsad).
- Every input and button has a name a screen reader reads.
- The browser's requests without the token, or by a name that a DNS
  server turns into 127.0.0.1 (DNS rebinding), get 403.
- A host that exits: the page says so and keeps its last state.
Saves a screenshot of the host's page (SHOT; docs/panel.md shows it).

usage: panel_browser_test.py PROBE_EXE DLL LAB_DLL PANEL_HOST_EXE SHOT
"""
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tally import Tally  # noqa: E402
from panel_run import Host, Panel, wait_for  # noqa: E402

PROBE, DLL, LAB_DLL, HOST = (os.path.abspath(p) for p in sys.argv[1:5])
SHOT = os.path.abspath(sys.argv[5])
LATENCY_MS = 200
tally = Tally("panel browser")

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    print("no python3-selenium: run tools/install-deps.sh --test")
    sys.exit(1)


def browser(profile):
    """Headless Chromium that reaches 127.0.0.1 only, and logs each
    request it makes."""
    chromium = os.environ.get("FANTOMIO_CHROMIUM") or shutil.which("chromium")
    driver = os.environ.get("FANTOMIO_CHROMEDRIVER") or shutil.which("chromedriver")
    if not chromium or not driver:
        print("no chromium or chromedriver: run tools/install-deps.sh --test")
        sys.exit(1)
    o = Options()
    o.binary_location = chromium
    for a in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--user-data-dir=" + profile, "--window-size=1400,1000",
              # rebind.test: a name that a DNS server turns into 127.0.0.1
              "--host-resolver-rules=MAP rebind.test 127.0.0.1 , MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"]:
        o.add_argument(a)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        o.add_argument("--no-sandbox")   # Chromium starts as root only without its sandbox
    o.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    return webdriver.Chrome(service=Service(driver), options=o)


def requests_made(d, origin):
    """The address of every request that a page of origin made since the
    last call (the browser's own pages, such as the new tab's, aside)."""
    urls = []
    for entry in d.get_log("performance"):
        m = json.loads(entry["message"])["message"]
        if m.get("method") == "Network.requestWillBeSent" and \
                m["params"].get("documentURL", "").startswith(origin):
            urls.append(m["params"]["request"]["url"])
    return urls


def check_requests(d, panel, what):
    own = f"http://127.0.0.1:{panel.port}/"
    urls = requests_made(d, own)
    foreign = [u for u in urls if not u.startswith(own) and not u.startswith("data:")]
    tally.check(any(u.startswith(own + "events?") for u in urls) and not foreign,
                f"{what}: requests beside the panel's: {foreign or 'none at all'}")


def text(d, id_):
    return d.find_element(By.ID, id_).text


def open_page(d, panel):
    d.get_log("performance")   # what came before the page
    d.get(panel.address)
    wait_for("the page live", lambda: d.find_element(By.ID, "status").get_attribute("data-kind") == "live"
             and d.find_elements(By.CSS_SELECTOR, "#relays li"), timeout=10)


A11Y = """
const problems = [];
for (const e of document.querySelectorAll('input'))
  if (!e.labels.length) problems.push(`input #${e.id} has no label`);
for (const b of document.querySelectorAll('button'))
  if (!b.textContent.trim() && !b.getAttribute('aria-label')) problems.push(`button #${b.id} has no name`);
for (const c of document.querySelectorAll('canvas'))
  if (!c.getAttribute('aria-label') || c.getAttribute('role') !== 'img') problems.push('a plot without a label');
for (const s of document.querySelectorAll('[role=switch]'))
  if (!s.hasAttribute('aria-checked')) problems.push(`switch #${s.id} has no state`);
return problems;
"""

# The time in the page at which each relay's lamp turns on.
WATCH_LAMPS = """
window.lampOn = {};
const seen = new MutationObserver(changes => {
  for (const c of changes)
    if (c.target.dataset.on === 'true' && !(c.target.id in window.lampOn)) window.lampOn[c.target.id] = Date.now();
});
for (const li of document.querySelectorAll('#relays li')) seen.observe(li, {attributes: true, attributeFilter: ['data-on']});
"""


def refused_pages(d, panel):
    """The browser's own requests without the token, and by a name that a
    DNS server turns into 127.0.0.1 (DNS rebinding): refused, and the
    device as it was."""
    before = panel.state()
    for what, url, why in [
            ("no token", f"http://127.0.0.1:{panel.port}/", "lacks the panel's token"),
            ("a wrong token", f"http://127.0.0.1:{panel.port}/?token={'0' * 32}", "lacks the panel's token"),
            ("DNS rebinding", f"http://rebind.test:{panel.port}/?token={panel.token}", "the Host header must be"),
            ("DNS rebinding's events", f"http://rebind.test:{panel.port}/events?token={panel.token}",
             "the Host header must be")]:
        d.get(url)
        body = d.find_element(By.TAG_NAME, "body").text
        tally.check(why in body and not d.find_elements(By.ID, "relays"), f"{what}: the page shows {body[:120]!r}")
    after = panel.state()
    tally.check((after["outputs"], after["relays"]) == (before["outputs"], before["relays"]),
                "refused pages changed the outputs")


def host_page(d, work):
    # its log on: the last calls then carry their times
    host = Host(HOST, LAB_DLL, {"FANTOMIO_VIEW": "on", "FANTOMIO_LOG": os.path.join(work, "host.jsonl")},
                pulse=20)
    panel = None
    try:
        panel = Panel(PROBE, ["panel", str(host.pid)])
        refused_pages(d, panel)
        open_page(d, panel)
        names = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#relays .name")]
        tally.check(names == ["relais A", "relais B", "relais C", "relais D"], f"relay lamps: {names}")
        tally.check(d.execute_script(A11Y), None)
        tally.check(d.find_element(By.ID, "clock-module").is_displayed() and
                    not d.find_element(By.ID, "set-forms").is_displayed(),
                    "host page: the clock's controls shown, the output fields not")

        # a relay the host sets, on the page within LATENCY_MS
        d.execute_script(WATCH_LAMPS)
        late = []
        for n in (0, 1, 3):
            t0 = time.time() * 1000
            host.ask(f"sb {n} 1")
            on = wait_for(f"lamp {n}", lambda: d.execute_script(f"return window.lampOn['relay-{n}']"))
            late.append(on - t0)
        print("relay lamps on after", ", ".join("%.0f ms" % t for t in late))
        tally.check(max(late) < LATENCY_MS, f"relay lamps on {['%.0f ms' % t for t in late]} after the host's call "
                                            f"(at most {LATENCY_MS} ms)")
        tally.check(d.find_element(By.ID, "relay-0").get_attribute("data-on") == "true" and
                    text(d, "relay-2").endswith("off"), "lamps: relay 0 on, relay 2 off")

        # outputs the host writes, shown and plotted
        for sa, sad in [(1000, -3.5), (20000, 2.25), (45000, 7.75)]:
            host.ask(f"sa 0 {sa}")
            host.ask(f"sad 0 {sad}")
            time.sleep(0.6)
        tally.check(d.find_element(By.ID, "out-sa-0").text == "45000" and d.find_element(By.ID, "out-sad-0").text == "7.75",
                    f"outputs shown {d.find_element(By.ID, 'out-sa-0').text} {d.find_element(By.ID, 'out-sad-0').text}")

        # the page's Freeze: the host's next readings are the frozen instant
        time.sleep(1)
        d.find_element(By.ID, "clock-freeze").click()
        setting = wait_for("the clock frozen", lambda: (lambda t: t if t.startswith("frozen:") else None)(text(d, "clock-setting")))
        hh, mm, ss = setting[len("frozen:") + 11:].split(".")[0].split(":")
        first = host.ask("ead 2")
        time.sleep(1.1)
        tally.check(host.ask("ea 0") == str(int(ss)) and host.ask("ea 1") == str((int(hh) * 60 + int(mm)) * 60 + int(ss))
                    and host.ask("ead 2") == first,
                    f"frozen at {setting}: the host read ea 0 {host.ask('ea 0')}, ead 2 {first} then {host.ask('ead 2')}")
        time.sleep(1.5)
        d.find_element(By.ID, "clock-run").click()
        wait_for("the clock released", lambda: text(d, "clock-setting").startswith("start:"))
        before = int(host.ask("ea 1"))
        time.sleep(1.1)
        tally.check(int(host.ask("ea 1")) > before, "released: the host's clock runs again")
        time.sleep(2)
        check_requests(d, panel, "host page")

        # the screenshot, the whole page
        for _ in range(3):
            height = d.execute_script("return document.documentElement.scrollHeight")
            if height <= d.execute_script("return window.innerHeight"):
                break
            d.set_window_size(1400, height + (d.get_window_size()["height"] -
                                              d.execute_script("return window.innerHeight")))
            time.sleep(0.3)
        os.makedirs(os.path.dirname(SHOT), exist_ok=True)
        tally.check(d.save_screenshot(SHOT) and os.path.getsize(SHOT) > 50000, f"screenshot {SHOT}")
        d.set_window_size(1400, 1000)

        # the host exits: its last state stays
        host.ask("quit 3")
        host.wait()
        wait_for("the host's exit on the page", lambda: d.find_element(By.ID, "status").get_attribute("data-kind") == "exited")
        tally.check("exit code 3" in text(d, "status") and
                    d.find_element(By.ID, "relay-3").get_attribute("data-on") == "true" and
                    d.find_element(By.ID, "out-sa-0").text == "45000" and
                    not d.find_element(By.ID, "clock-freeze").is_enabled(),
                    f"host exited: {text(d, 'status')!r}, last state kept, controls off")
        tally.check(panel.stop() == 0, "host panel: exit status 0 on Ctrl+C")
    finally:
        host.kill()
        if panel:
            panel.kill()


def log_calls(path):
    calls = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            rec = json.loads(line)
            if rec.get("type") == "call":
                calls.append(rec)
    return calls


def called(calls, export, args, result=None):
    """The first call of export with these argument values (and result)."""
    for i, c in enumerate(calls):
        if c["export"] == export and [a.get("value") for a in c["args"]] == args and \
                (result is None or c["result"].get("value") == result):
            return i
    return None


def soft_page(d, work):
    log = os.path.join(work, "soft.jsonl")
    panel = Panel(PROBE, ["--dll", LAB_DLL, "panel"], {"FANTOMIO_LOG": log})
    try:
        open_page(d, panel)
        tally.check(d.execute_script(A11Y), None)
        # relay C from the keyboard: its switch focused, then Space
        switch = d.find_element(By.ID, "relay-2-switch")
        d.execute_script("arguments[0].focus()", switch)
        switch.send_keys(Keys.SPACE)
        wait_for("relay C on", lambda: d.find_element(By.ID, "relay-2").get_attribute("data-on") == "true")
        tally.check(switch.get_attribute("aria-checked") == "true", "relay C's switch says it is on")
        # the double view from its field, Enter to send
        field = d.find_element(By.ID, "set-sad")
        field.clear()
        field.send_keys("3.25", Keys.ENTER)
        wait_for("3.25 shown", lambda: d.find_element(By.ID, "out-sad-0").text == "3.25")
        time.sleep(0.2)
        calls = log_calls(log)
        sb = called(calls, "stdsb", [2, 1])
        rsb = called(calls[sb + 1:] if sb is not None else [], "stdrsb", [2], 1)
        sad = called(calls, "stdsad", [0, 3.25])
        rsad = called(calls[sad + 1:] if sad is not None else [], "stdrsad", [0], 3.25)
        tally.check(None not in (sb, rsb, sad, rsad),
                    f"the DLL's log: stdsb(2, 1) {sb}, then stdrsb(2) = 1 {rsb}; stdsad(0, 3.25) {sad}, "
                    f"then stdrsad(0) = 3.25 {rsad}")
        check_requests(d, panel, "soft panel")
        tally.check(panel.stop() == 0, "soft panel: exit status 0 on Ctrl+C")
        wait_for("the page says the panel stopped",
                 lambda: d.find_element(By.ID, "status").get_attribute("data-kind") == "stopped")
        tally.check(d.find_element(By.ID, "relay-2").get_attribute("data-on") == "true",
                    "the panel stopped: the page keeps its last state")
    finally:
        panel.kill()


profile, work = tempfile.mkdtemp(), tempfile.mkdtemp()
d = browser(profile)
try:
    host_page(d, work)
    soft_page(d, work)
finally:
    d.quit()
    shutil.rmtree(profile, ignore_errors=True)
    shutil.rmtree(work, ignore_errors=True)
sys.exit(tally.done())
