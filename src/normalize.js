// One comparable form for comments, display names and NG words. The guard
// service normalises shared words by the same rules, so any change here must
// be mirrored there or dictionary hits silently stop matching.

// Written out instead of \s so the set cannot drift with the engine's notion
// of white space. U+0085 and U+200B are deliberately not in it.
const WHITE_SPACE = '\\t-\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF';

const NOISE_RE = new RegExp(
    '[' +
        WHITE_SPACE +
        '\\u200B\\u200C\\u200D\\uFEFF\\u3000' +
        '!"\'()*,\\-./:;<>?\\[\\\\\\]_`|~' +
        '\\u00D7\\u25CB\\u25CF\\u2605\\u2606\\u2661\\u2665' +
        '\\u3001\\u3002\\u3007\\u300C\\u300D\\u300E\\u300F\\u3010\\u3011\\u301C\\u30FB' +
        '\\uFF01\\uFF08\\uFF09\\uFF1A\\uFF1B\\uFF1C\\uFF1E\\uFF1F' +
        ']',
    'gu',
);

const EMOJI_AND_SYMBOL_RE = new RegExp('^[\\p{Emoji}\\p{P}\\p{S}' + WHITE_SPACE + ']+$', 'u');

const LAUGH_OR_CLAP_RE = /^[wｗ草笑8８拍手パチぱち]+$/iu;

const TRIVIAL_SAFE_SET = new Set([
    'おはよう',
    'おはようございます',
    'おは',
    'おはよ',
    'おはおは',
    'こんにちは',
    'こんちは',
    'こん',
    'こんちゃ',
    'こんちゃす',
    'こんばんは',
    'こんばわ',
    'こんばんわ',
    'おやすみ',
    'おやすみなさい',
    'おつ',
    'おつかれ',
    'おつかれさま',
    'おつかれさまでした',
    'おつです',
    '初見',
    '初見です',
    '初見さん',
    'きた',
    'きたよ',
    'きました',
    'ただいま',
    'おかえり',
    'ありがとう',
    'ありがとうございます',
    'ありがと',
    'あざす',
    'たすかる',
    'かわいい',
    'かわいー',
    'かっこいい',
    'すごい',
    'すご',
    'うまい',
    'うま',
    'すき',
    '好き',
    'いいね',
    'いい',
    'よい',
    '最高',
    '神',
    'えもい',
    'エモい',
    'なるほど',
    'わかる',
    'それな',
    'たしかに',
    'ほんと',
    'まじ',
    'まじか',
    'おお',
    'おおお',
    'はい',
    'うん',
    'おけ',
    'りょ',
    '了解',
    'ok',
    'gg',
    'nice',
    'good',
    'hello',
    'hi',
]);

const TRIM_RE = new RegExp('^[' + WHITE_SPACE + ']+|[' + WHITE_SPACE + ']+$', 'gu');

const TIKTOK_ID_RE = /^[a-z0-9._]{1,32}$/;

function freezeTable(table) {
    for (const list of Object.values(table)) Object.freeze(list);
    return Object.freeze(table);
}

// Short NG words that also sit inside everyday words (シネマ contains しね).
export const SAFE_COMPOUND_EXCEPTIONS = freezeTable({
    しね: ['しねま', 'しねらま', 'しねふぃる'],
    りすか: ['かりすか'],
});

function trimWhiteSpace(text) {
    return text.replace(TRIM_RE, '');
}

export function katakanaToHiragana(str) {
    return String(str).replace(/[\u30A1-\u30F6]/g, (ch) => String.fromCharCode(ch.charCodeAt(0) - 0x60));
}

export function normalizeText(raw) {
    if (typeof raw !== 'string') return '';
    const folded = katakanaToHiragana(raw.normalize('NFKC').toLowerCase());
    return folded.replace(NOISE_RE, '');
}

export function normalizeTikTokId(raw) {
    if (typeof raw !== 'string') return '';
    // No second trim after the "@"s: "@ name" is a typo, not an ID.
    const id = trimWhiteSpace(raw).replace(/^@+/, '').toLowerCase();
    return TIKTOK_ID_RE.test(id) ? id : '';
}

export function isTrivialSafeComment(raw) {
    const text = typeof raw === 'string' ? trimWhiteSpace(raw) : '';
    if (text === '') return true;
    if (EMOJI_AND_SYMBOL_RE.test(text)) return true;
    const normalized = normalizeText(text);
    if (normalized === '') return true;
    if (LAUGH_OR_CLAP_RE.test(normalized)) return true;
    return TRIVIAL_SAFE_SET.has(normalized);
}
