// The clip's form: From and To in the station's time (To may also be a
// length), filled by a drag on the strip or typed, WAV or FLAC, and its
// download; the range it reads is shaded on the strip.

import { $, answerError, checkSignedIn, say, shown } from "./page.js";
import { drawStrip } from "./strip.js";
import { HOUR_US, isoUtc, lengthText, readLength, readStationTime, stationText, US_PER_S } from "./time.js";

const MAX_CLIP_US = 24 * HOUR_US;

// What the strip put in a field: read as the exact time dragged while the
// text is unchanged, so that a time the clock shows twice (the hour repeated
// at the end of summer time) is neither sent nor shaded as the other one.
const dragged = { "clip-from": null, "clip-to": null };

function draggedUs(id, text) {
    const mark = dragged[id];
    return mark && mark.text === text ? mark.us : null;
}

function fieldTime(id) {
    const text = $(id).value.trim();
    const us = draggedUs(id, text);
    return us !== null ? isoUtc(us) : text;
}

function clipUrl() {
    const format = $("clip-format").value;
    return `/audio?from=${encodeURIComponent(fieldTime("clip-from"))}`
        + `&to=${encodeURIComponent(fieldTime("clip-to"))}&format=${format}&download=1`;
}

// The fields as the page reads them: from and to in µs, null where the page
// does not read the text (the server may: it reads more forms).
function typedRange() {
    const fromText = $("clip-from").value.trim(), toText = $("clip-to").value.trim();
    const from = draggedUs("clip-from", fromText) ?? readStationTime(fromText);
    let to = null;
    if (from !== null) {
        const length = toText.startsWith("+") ? readLength(toText) : null;
        to = length !== null ? from + length : draggedUs("clip-to", toText) ?? readStationTime(toText);
    }
    return { fromText, toText, from, to };
}

// What the page can tell before asking: a missing field, a reversed range,
// one over 24 hours. Empty when the server is to judge.
function clipProblem() {
    const { fromText, toText, from, to } = typedRange();
    if (!fromText) return "From: give the clip's start, like 2027-01-02 14:30:00.";
    if (!toText) return "To: give the clip's end, like 2027-01-02 14:35:00, or a length, like +5m.";
    if (from === null || to === null) return "";
    if (to <= from) return "To must be after From.";
    if (to - from > MAX_CLIP_US) return `A clip is at most 24 hours; this one is ${lengthText((to - from) / US_PER_S)}.`;
    return "";
}

// Empty fields are no error until a download is asked for. A range the page
// reads is shown on the strip.
export function updateClipLink() {
    const link = $("clip-download");
    const problem = clipProblem();
    const { fromText, toText, from, to } = typedRange();
    link.href = clipUrl();
    link.setAttribute("aria-disabled", String(Boolean(problem)));
    say("clip-message", fromText || toText ? problem : "");
    shown.selection = !problem && from !== null && to !== null ? { fromUs: from, toUs: to } : null;
    drawStrip();
}

export function fillClip(fromUs, toUs) {
    for (const [id, us] of [["clip-from", fromUs], ["clip-to", toUs]]) {
        const text = stationText(us);
        $(id).value = text;
        dragged[id] = { text, us };
    }
    updateClipLink();
}

// The server is asked first (the answer's head only: the reading stops
// there), so that a range it refuses gives its words here instead of a
// failed download. The download is then the link's own, let through once:
// the page is not navigated, which could end its status stream and audio.
let asked = false;

async function download(event) {
    if (asked) { asked = false; return; }
    event.preventDefault();
    const problem = clipProblem();
    if (problem) { say("clip-message", problem); return; }
    const link = $("clip-download");
    const url = clipUrl();
    const stop = new AbortController();
    say("clip-message", "Asking for the clip…", false);
    try {
        const response = await fetch(url, { signal: stop.signal, cache: "no-store" });
        checkSignedIn(response);
        if (!response.ok) { say("clip-message", `The clip cannot be made: ${await answerError(response)}`); return; }
        stop.abort();
    } catch (error) {
        if (error.name !== "AbortError") { say("clip-message", `The clip cannot be made: ${error.message}`); return; }
    }
    say("clip-message", "The download has begun.", false);
    link.href = url;
    asked = true;
    link.click();
}

export function attachClip() {
    $("clip-download").addEventListener("click", download);
    for (const id of ["clip-from", "clip-to"]) $(id).addEventListener("input", updateClipLink);
    $("clip-format").addEventListener("change", updateClipLink);
    $("clip-form").addEventListener("submit", (event) => { event.preventDefault(); $("clip-download").click(); });
}
