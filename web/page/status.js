// The logger's live status at the top of the page: the status stream of
// /events, drawn as it comes, and asked for again after a refusal.

import { $, getJson } from "./page.js";
import { lengthText, pad, stationText, US_PER_S } from "./time.js";

// The state line and the alarm list are the live regions of the status: each
// is changed only when what it says changes, as a screen reader announces
// every change, and the status comes about once a second.
function setState(text, kind) {
    const state = $("now-state");
    if (state.textContent !== text) state.textContent = text;
    state.className = `now-state ${kind}`;
}

let alarmsShown = "";  // the alarms listed, as one key

function showAlarms(names) {
    const key = JSON.stringify([...names].sort());
    if (key === alarmsShown) return;
    alarmsShown = key;
    $("now-alarms").replaceChildren(...names.map((name) => {
        const badge = document.createElement("li");
        badge.className = "alarm";
        badge.textContent = name;
        return badge;
    }));
}

// Nothing of the logger's values stays in view once they are not live: the
// details are hidden and the alarms cleared until a status comes again.
function showNothingLive(text, kind) {
    setState(text, kind);
    $("now-details").hidden = true;
    showAlarms([]);
}

function renderStatus(status) {
    if (!status.running) {
        showNothingLive("VELDORAN is not running", "stopped");
        return;
    }
    $("now-details").hidden = false;
    let text = "Not recording";
    if (status.recording) {
        text = status.logStarted ? `Recording since ${stationText(status.logStarted * US_PER_S)}` : "Recording";
        if (status.inputOk === false) text += ": no audio reaches the log";
    }
    setState(text, status.recording ? "recording" : "idle");
    $("now-drive").textContent = status.drive || "–";
    $("now-log").textContent = status.log || "–";
    const peak = Number(status.peak);
    const shown = Number.isFinite(peak) && peak > -144 ? Math.max(-60, Math.min(0, peak)) : -60;
    $("now-meter-bar").style.width = `${((shown + 60) / 60) * 100}%`;
    $("now-meter-bar").classList.toggle("hot", shown > -6);
    $("now-meter").setAttribute("aria-valuenow", String(shown));
    $("now-peak").textContent = Number.isFinite(peak) && peak > -144 ? `${peak.toFixed(1)} dBFS` : "silence";
    $("now-silent").textContent = lengthText(status.silentSeconds || 0);
    const available = Math.max(0, Math.floor(status.secondsAvailable || 0));
    $("now-available").textContent = `${Math.floor(available / 3600)}:${pad(Math.floor((available % 3600) / 60))}`;
    $("now-lost").textContent = String(status.framesLost || 0);
    showAlarms(status.alarms || []);
}

// EventSource tries again by itself after a dropped stream, but not after a
// refusal (503 for too many streams, 401 for a token no longer taken): then
// the page asks once for the status (which leads to the sign-in on a 401)
// and starts the stream again after a while.
export function watchStatus() {
    const source = new EventSource("/events");
    source.addEventListener("status", (event) => {
        try { renderStatus(JSON.parse(event.data)); } catch (error) { /* a broken line: the next one comes */ }
    });
    source.addEventListener("error", () => {
        showNothingLive("The archive server cannot be reached; trying again…", "stopped");
        if (source.readyState !== EventSource.CLOSED) return;
        setTimeout(() => {
            getJson("/api/status").then(renderStatus).catch(() => {});
            watchStatus();
        }, 5000);
    });
}

