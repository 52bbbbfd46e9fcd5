// The one player: an hour of audio at a time from where it is asked to play,
// the next hour and the next day with audio after it, the playing time shown
// in words and on the strip, and the keys that play, pause and move it.

import { nextDate, previousDate, showDay } from "./calendar.js";
import { $, say, shown } from "./page.js";
import { drawStrip, followIntoNewDay, followPlayhead } from "./strip.js";
import { HOUR_US, isoUtc, stationText, US_PER_S } from "./time.js";

const player = $("player");
let windowRange = null;  // {fromUs, toUs} of the clip the player holds

// The start of the log that covers `us`, or of the next one of the day; null
// when the day has no log from `us` on.
function audioFrom(us) {
    let best = null;
    for (const log of shown.day ? shown.day.logs : []) {
        if (log.toUs <= us) continue;
        const start = Math.max(us, log.fromUs);
        if (best === null || start < best) best = start;
    }
    return best;
}

// Where a step back to `us` plays from: `us` when a log of the day covers it,
// else the last `backUs` of the latest log that ends before it (a step back
// over a gap lands in the audio before the gap); null when no log of the day
// begins before `us`.
function audioBefore(us, backUs) {
    let best = null;
    for (const log of shown.day ? shown.day.logs : []) {
        if (log.fromUs > us) continue;
        const start = log.toUs > us ? us : Math.max(log.fromUs, log.toUs - backUs);
        if (best === null || start > best) best = start;
    }
    return best;
}

function lastEnd() {
    return shown.day && shown.day.logs.length ? Math.max(...shown.day.logs.map((log) => log.toUs)) : null;
}

// Plays from `us` an hour at most, not past the day's last log.
export function playFrom(us, autoplay = true) {
    const from = audioFrom(us);
    if (from === null) {
        say("play-message", `No log holds audio from ${stationText(us)} on.`);
        return false;
    }
    const to = Math.min(from + HOUR_US, lastEnd());
    windowRange = { fromUs: from, toUs: to };
    say("play-message", "");
    player.src = `/audio?from=${encodeURIComponent(isoUtc(from))}&to=${encodeURIComponent(isoUtc(to))}`;
    showPosition();
    if (autoplay) player.play().catch((error) => {
        if (error.name !== "AbortError") say("play-message", `The audio cannot play: ${error.message}`);
    });
    return true;
}

function positionUs() {
    return windowRange ? windowRange.fromUs + Math.round(player.currentTime * US_PER_S) : null;
}

function showPosition() {
    const us = positionUs();
    $("position").textContent = us === null ? "Nothing is playing."
        : `${player.paused ? "Paused at" : "Playing"} ${stationText(us)}`;
    shown.playhead = us;
    followPlayhead();
    drawStrip();
}

// Moves the playing time by `deltaUs`, within the clip the player holds or
// by asking for the clip from the new time: forward over a gap to the audio
// after it, back over one to the audio before it, the next or previous day
// that holds audio past the day's ends.
function seekBy(deltaUs) {
    const now = positionUs();
    if (now === null) return;
    const target = now + deltaUs;
    if (target >= windowRange.fromUs && target < windowRange.toUs) {
        player.currentTime = (target - windowRange.fromUs) / US_PER_S;
        showPosition();
    } else if (deltaUs < 0) {
        playBack(target, -deltaUs, !player.paused);
    } else {
        playOn(target, !player.paused);
    }
}

async function playBack(us, backUs, autoplay) {
    if (shown.day && (us < shown.day.startUs || audioBefore(us, backUs) === null)) {
        const date = previousDate(shown.day.date);
        if (date && await showDay(date)) followIntoNewDay();
    }
    const from = audioBefore(us, backUs);
    if (from === null) {
        say("play-message", "The start of the archive.", false);
        return false;
    }
    return playFrom(from, autoplay);
}

// As playFrom, and past the day's last log from the next day that holds
// audio, which the strip then shows.
export async function playOn(us, autoplay = true) {
    if (audioFrom(us) === null && shown.day) {
        const date = nextDate(shown.day.date);
        if (date && await showDay(date)) {
            followIntoNewDay();
            return playFrom(Math.max(us, shown.day.startUs), autoplay);
        }
        say("play-message", "The end of the archive.", false);
        return false;
    }
    return playFrom(us, autoplay);
}

function togglePlay() {
    if (!windowRange) {
        if (shown.day) playFrom(shown.selection ? shown.selection.fromUs : shown.day.startUs);
        return;
    }
    if (player.paused) player.play().catch(() => {}); else player.pause();
}

export function attachPlayer() {
    player.addEventListener("timeupdate", showPosition);
    player.addEventListener("pause", showPosition);
    player.addEventListener("play", showPosition);
    player.addEventListener("error", () => {
        if (player.getAttribute("src")) say("play-message", "The audio of this time cannot be played.");
    });
    // The next hour follows; past the day's last log, the next day with logs.
    player.addEventListener("ended", () => { if (windowRange) playOn(windowRange.toUs); });
    // A button pressed with the pointer gives the focus back, so that space
    // plays or pauses after a day, zoom or event was clicked instead of
    // pressing that button again; a button reached with the keyboard keeps it.
    document.addEventListener("click", (event) => {
        const button = event.target instanceof Element ? event.target.closest("button") : null;
        if (button && event.detail > 0 && button.closest("#calendar, .zoom, #day-events")) button.blur();
    });
    // Keys act everywhere but where they type or act themselves: space on a
    // button or link presses it, the arrows on the strip move its cursor
    // (strip.js, which takes them first).
    document.addEventListener("keydown", (event) => {
        const target = event.target;
        if (event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) return;
        if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement
            || target instanceof HTMLSelectElement || target === player || target.isContentEditable)
            return;
        const pressable = target instanceof HTMLButtonElement || target instanceof HTMLAnchorElement;
        if (event.key === " " && !pressable) togglePlay();
        else if (event.key === "ArrowLeft") seekBy((event.shiftKey ? -60 : -10) * US_PER_S);
        else if (event.key === "ArrowRight") seekBy((event.shiftKey ? 60 : 10) * US_PER_S);
        else return;
        event.preventDefault();
    });
}
