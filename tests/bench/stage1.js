// Stage-1 benchmark: time of one evaluateLocal against shared dictionaries of
// growing size, on a generated but realistic live chat.
//   node tests/bench/stage1.js
// Everything is generated from a fixed seed, so runs are comparable.
import { CommentGuardEngine } from '../../src/filter.js';
import { normalizeText } from '../../src/normalize.js';

const SIZES = [
    { words: 1_000, messages: 20_000 },
    { words: 10_000, messages: 5_000 },
    { words: 100_000, messages: 1_000 },
];
const WARM_UP = 300;

function seededRandom(seed) {
    let state = seed >>> 0;
    return () => {
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

const random = seededRandom(20240601);
const pick = (list) => list[Math.floor(random() * list.length)];
const chance = (p) => random() < p;

const HIRAGANA =
    'あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをんがぎぐげござじずぜぞだでどばびぶべぼぱぴぷぺぽゃゅょっー';
const KATAKANA =
    'アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワンガギグゲゴザジズゼゾダデドバビブベボパピプペポャュョッー';
const KANJI = '死殺消失敗害毒嘘醜最低悪臭汚罪犯暴力脅迫詐欺盗呪怨恨憎狂';
const LATIN = 'abcdefghijklmnopqrstuvwxyz';

function generatedWord() {
    const alphabet = pick([HIRAGANA, HIRAGANA, KATAKANA, KANJI + HIRAGANA, LATIN]);
    // Random two-character words would hit most of the chat, which no real dictionary does.
    const length = 3 + Math.floor(random() * 4);
    let word = '';
    for (let i = 0; i < length; i++) word += alphabet[Math.floor(random() * alphabet.length)];
    return word;
}

// A few familiar insults among the generated words, so the chat hits now and then
// and the harmless-compound path is exercised.
const REAL_WORDS = ['しね', '死ね', 'きもい', 'ブス', 'うざい', 'リスカ', '消えろ', 'ころす'];
const CATEGORIES = ['abuse', 'threat', 'sexual', 'spam', 'other'];

function sharedDictionary(size) {
    const words = [];
    for (let i = 0; i < size; i++) {
        const word = i < REAL_WORDS.length ? REAL_WORDS[i] : generatedWord();
        words.push({
            id: i + 1,
            word,
            normalized: normalizeText(word),
            category: pick(CATEGORIES),
            note: chance(0.3) ? '配信者への攻撃' : '',
            added_by_tiktok_id: pick(['', 'mod_hana', 'guard.team']),
            created_at: '2024-05-01T12:00:00Z',
        });
    }
    // Shuffle so the familiar words do not all sit at the front of the scan.
    for (let i = words.length - 1; i > 0; i--) {
        const j = Math.floor(random() * (i + 1));
        [words[i], words[j]] = [words[j], words[i]];
    }
    // The console gets the dictionary as a parsed JSON answer; parsing lays the
    // records out in list order, which the scan's memory access depends on.
    return JSON.parse(JSON.stringify(words));
}

const PERSONAL_WORDS = ['アンチ', '元カレ', '本名', '住所', 'スト子', '晒す', 'ｵﾜｺﾝ', '下手くそ', 'つまらん', '帰れ'];

const SHORT_REACTIONS = [
    'おはよう',
    'こんばんは〜',
    '初見です！',
    '8888',
    'ｗｗｗ',
    '草',
    '👏👏👏',
    '❤️',
    '✨',
    'おつかれさま！',
    'きたよー',
    'うまっ',
    '神',
    'なるほど',
];
const TOPICS = [
    '今日の配信',
    'その服',
    'さっきの歌',
    'このゲーム',
    '声',
    '髪型',
    '猫ちゃん',
    'ラーメン',
    '次の曲',
    '背景の絵',
    'ＢＧＭ',
    'ﾒｲｸ',
];
const ENDINGS = [
    'かわいいね',
    '最高すぎる',
    'めっちゃ好き',
    'どこで買ったの？',
    '上手すぎｗｗｗ',
    'また見に来ます！',
    'もう一回やって',
    'ってなに？',
    'すごく落ち着く',
    '懐かしい〜',
];
const QUESTIONS = [
    '何時まで配信しますか？',
    '明日も配信ある？',
    'おすすめの曲おしえて',
    'どこ住み？',
    '身長いくつ？',
    'その設定どうやるの',
];
const EMOJI = ['', '', '', '😂', '🥺', '🔥', '💕', '🙏', '😊'];
const NAME_STEMS = [
    'ゆうき',
    'さくら',
    'Taro',
    'ﾊﾙｷ',
    'みーちゃん',
    'ＫＥＮ',
    'りんご',
    'もち',
    'Sora',
    'にゃんこ',
    'たかし',
    'Mika',
    'ぽん太',
    '夜更かし勢',
    'ゲーマー',
];
const NAME_SUFFIXES = ['', '', '🍓', '_01', '⭐', 'です', '@配信中', '2525', '👑', ' (新人)'];

function generatedComment(users) {
    const roll = random();
    if (roll < 0.3) return pick(SHORT_REACTIONS);
    if (roll < 0.7) return pick(TOPICS) + pick(ENDINGS) + pick(EMOJI);
    if (roll < 0.85) return pick(QUESTIONS);
    if (roll < 0.95) return '@' + pick(users).nickname + ' ' + pick(ENDINGS);
    return pick(REAL_WORDS) + pick(['', 'よ', '！', 'ｗ']);
}

function generatedUsers(count) {
    const users = [];
    for (let i = 0; i < count; i++) {
        users.push({ userId: String(7_000_000_000 + i * 7919), nickname: pick(NAME_STEMS) + pick(NAME_SUFFIXES) });
    }
    return users;
}

function chatCorpus(count) {
    const users = generatedUsers(400);
    const messages = [];
    for (let i = 0; i < count; i++) {
        const user = pick(users);
        messages.push({
            comment: generatedComment(users),
            nickname: user.nickname,
            uniqueId: 'u' + user.userId,
            userId: user.userId,
            at: i,
        });
    }
    return messages;
}

// Stands in for the guard service: most comments are harmless.
function serviceAnswer(payload) {
    const alert = chance(0.03);
    const target = alert ? (payload.checkNickname && chance(0.3) ? 'name' : 'comment') : 'none';
    return { alert, target, category: alert ? 'abuse' : 'none', reason: alert ? '攻撃的な表現' : '', mode: 'ai' };
}

function percentile(sorted, p) {
    return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

// One chat for every size, so the figures differ only by the dictionary.
const CHAT = chatCorpus(WARM_UP + Math.max(...SIZES.map((size) => size.messages)));

function run({ words, messages }) {
    const engine = new CommentGuardEngine();
    engine.setPersonalWords(PERSONAL_WORDS);
    engine.setSharedWords(sharedDictionary(words));
    const corpus = CHAT.slice(0, WARM_UP + messages);
    const timings = new Float64Array(messages);
    const actions = { alert: 0, skip: 0, ai: 0 };

    let spent = 0n;
    for (let i = 0; i < corpus.length; i++) {
        const started = process.hrtime.bigint();
        const decision = engine.evaluateLocal(corpus[i]);
        const elapsed = process.hrtime.bigint() - started;
        if (decision.action === 'ai') engine.recordAiResult(decision.meta, serviceAnswer(decision.payload));
        if (i < WARM_UP) continue;
        spent += elapsed;
        timings[i - WARM_UP] = Number(elapsed) / 1000;
        actions[decision.action]++;
    }
    timings.sort();
    const seconds = Number(spent) / 1e9;
    return {
        words: engine.sharedWords.length,
        messages,
        median: percentile(timings, 50),
        p99: percentile(timings, 99),
        perSecond: messages / seconds,
        actions,
    };
}

const pad = (value, width) => String(value).padStart(width);
console.log(`node ${process.version}; personal words ${PERSONAL_WORDS.length}; warm-up ${WARM_UP} messages per size`);
console.log(
    `${pad('shared words', 12)} ${pad('messages', 9)} ${pad('median µs', 11)} ${pad('p99 µs', 11)} ${pad('decisions/s', 12)}  alert/skip/ai`,
);
for (const size of SIZES) {
    const r = run(size);
    console.log(
        `${pad(r.words.toLocaleString('en-US'), 12)} ${pad(r.messages, 9)} ${pad(r.median.toFixed(1), 11)} ${pad(r.p99.toFixed(1), 11)} ${pad(Math.round(r.perSecond).toLocaleString('en-US'), 12)}  ${r.actions.alert}/${r.actions.skip}/${r.actions.ai}`,
    );
}
