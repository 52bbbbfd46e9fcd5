// The station's time: the logger's local time, in which every time on the
// page is shown and typed. The day's answers give its UTC offsets; the
// browser's own zone is never used for them while one is known.

export const US_PER_S = 1e6;
export const US_PER_MIN = 60e6;
export const HOUR_US = 3600e6;

// The days whose answers the page has had: their midnights and UTC offsets.
const zoneDays = [];

export function learnZone(answer) {
    if (!zoneDays.some((known) => known.startUs === answer.startUs))
        zoneDays.push({ startUs: answer.startUs, endUs: answer.endUs, utcOffsets: answer.utcOffsets });
}

// Seconds east of UTC at `us`: the offset in force then by the day that holds
// it, or else by the known day nearest to it (the newest day is the first one
// asked for, so "now" is read by today's rules); the browser's before any.
function offsetAt(us) {
    let near = null, distance = Infinity;
    for (const known of zoneDays) {
        const d = us < known.startUs ? known.startUs - us : us >= known.endUs ? us - known.endUs + 1 : 0;
        if (d < distance) { near = known; distance = d; }
    }
    if (!near) return -new Date(us / 1000).getTimezoneOffset() * 60;
    let seconds = near.utcOffsets.length ? near.utcOffsets[0][1] : 0;
    for (const [minute, east] of near.utcOffsets)
        if (near.startUs + minute * US_PER_MIN <= us) seconds = east;
    return seconds;
}

export const pad = (n, width = 2) => String(n).padStart(width, "0");

// The station's wall clock at `us`, read with the getUTC* methods.
export function wall(us) { return new Date(Math.floor(us / 1000) + offsetAt(us) * 1000); }

export function dateText(us) {
    const w = wall(us);
    return `${w.getUTCFullYear()}-${pad(w.getUTCMonth() + 1)}-${pad(w.getUTCDate())}`;
}

export function clockText(us) {
    const w = wall(us);
    return `${pad(w.getUTCHours())}:${pad(w.getUTCMinutes())}:${pad(w.getUTCSeconds())}`;
}

export const stationText = (us) => `${dateText(us)} ${clockText(us)}`;
export const isoUtc = (us) => new Date(Math.floor(us / 1000)).toISOString();

// "2027-01-02 14:30[:05[.250]]" as the station's time; null for any other
// form (the server reads more forms, and says what is wrong with a bad one).
export function readStationTime(text) {
    const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$/.exec(text);
    if (!m) return null;
    const [y, mo, d, h, mi, s] = m.slice(1, 7).map((v) => Number(v || 0));
    const ms = m[7] ? Number(m[7].padEnd(3, "0")) : 0;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return null;
    const asUtc = Date.UTC(y, mo - 1, d, h, mi, s, ms) * 1000;
    if (new Date(asUtc / 1000).getUTCDate() !== d) return null;
    // The offset in force at that wall time, found from a first guess.
    return asUtc - offsetAt(asUtc - offsetAt(asUtc) * US_PER_S) * US_PER_S;
}

// A length after the start, "+5m", "+1h30m", "+90s", "+00:07:00"; null if none.
export function readLength(text) {
    let m = /^\+(\d{1,2}):(\d{2}):(\d{2})$/.exec(text);
    if (m) return ((Number(m[1]) * 60 + Number(m[2])) * 60 + Number(m[3])) * US_PER_S;
    m = /^\+(?:(\d+(?:\.\d+)?)h)?(?:(\d+(?:\.\d+)?)m)?(?:(\d+(?:\.\d+)?)s)?$/.exec(text);
    if (!m || text === "+") return null;
    return ((Number(m[1] || 0) * 60 + Number(m[2] || 0)) * 60 + Number(m[3] || 0)) * US_PER_S;
}

export function lengthText(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60);
    if (h) return `${h} h ${m} min`;
    if (!m) return `${s} s`;
    return s % 60 ? `${m} min ${s % 60} s` : `${m} min`;
}
