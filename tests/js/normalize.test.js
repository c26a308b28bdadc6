import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
    katakanaToHiragana,
    normalizeText,
    normalizeTikTokId,
    isTrivialSafeComment,
    SAFE_COMPOUND_EXCEPTIONS,
} from '../../src/normalize.js';

test('normalizeText folds width, case and kana and drops noise', () => {
    const cases = [
        ['「テスト」', 'てすと'],
        ['ラーメン', 'らーめん'],
        ['ヷ', 'ヷ'],
        ['ヴ', 'ゔ'],
        ['ヵヶ', 'ゕゖ'],
        ['シネマ、しね', 'しねましね'],
        ['ｼﾈ', 'しね'],
        ['ﾊﾟﾁ', 'ぱち'],
        ['ｶﾞ', 'が'],
        ['Ａｂｃ！', 'abc'],
        ['①', '1'],
        ['㈱', '株'],
        ['え…', 'え'],
        ['ね～', 'ね'],
        ['ｰ', 'ー'],
        ['ヿ', 'こと'],
        ['\u0130', 'i\u0307'],
        ['\u212A', 'k'],
        ['😀', '😀'],
        ['Hello World', 'helloworld'],
    ];
    for (const [input, expected] of cases) {
        assert.equal(normalizeText(input), expected, JSON.stringify(input));
    }
});

test('normalizeText gives empty text for values that are not text', () => {
    for (const value of [undefined, null, 42, true, {}, ['あ'], new String('あ')]) {
        assert.equal(normalizeText(value), '');
    }
});

test('normalizeText removes exactly the noise characters', () => {
    const whiteSpace = '\t\n\v\f\r \u00A0\u1680\u2000\u2001\u2005\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF';
    const zeroWidth = '\u200B\u200C\u200D';
    const ascii = '!"\'()*,-./:;<>?[\\]_`|~';
    const others = '×○●★☆♡♥、。〇「」『』【】〜・！（）：；＜＞？';
    assert.equal(normalizeText(whiteSpace + zeroWidth + ascii + others), '');
    // Everything here survives: not noise, and unchanged by the other steps.
    const kept = '#@&+=%$^{}ー♪\uFE0F\u0085ゝ゠ヽヾ';
    assert.equal(normalizeText(kept), kept);
    assert.equal(normalizeText('あ!い ー う\u200Bえ'), 'あいーうえ');
});

test('normalizeText keeps characters outside the BMP as two code units', () => {
    assert.equal(normalizeText('😀').length, 2);
    assert.equal(normalizeText('𠮷野家').length, 4);
});

test('katakanaToHiragana shifts exactly U+30A1 to U+30F6', () => {
    assert.equal(katakanaToHiragana('ァアカヶ'), 'ぁあかゖ');
    const untouched = '\u30A0\u30F7\u30F8\u30F9\u30FA\u30FB\u30FC\u30FD\u30FE\u30FF\u31F0\u31FFabcあ';
    assert.equal(katakanaToHiragana(untouched), untouched);
});

test('normalizeTikTokId cleans or rejects an ID', () => {
    const cases = [
        ['  @@User.Name_1 ', 'user.name_1'],
        ['@ user', ''],
        ['a'.repeat(33), ''],
        ['AB'.repeat(16), 'ab'.repeat(16)],
        ['名前', ''],
        ['', ''],
        ['@', ''],
        ['\u3000name\uFEFF', 'name'],
        ['\u212Aen', 'ken'],
        ['_.9._', '_.9._'],
        ['na-me', ''],
        ['na me', ''],
        ['\u200Bname', ''],
        ['\u0085name', ''],
        [null, ''],
        [12345, ''],
    ];
    for (const [input, expected] of cases) {
        assert.equal(normalizeTikTokId(input), expected, JSON.stringify(input));
    }
});

test('isTrivialSafeComment accepts greetings, laughter and symbol-only comments', () => {
    const trivial = [
        undefined,
        null,
        '',
        '   ',
        '\u3000',
        '!!!',
        '？',
        '123',
        '#',
        '*',
        '❤',
        '©',
        '👍🏻',
        '🇯🇵',
        '〇〇',
        '\u200B\u200C',
        'www',
        'W',
        'ｗｗｗ',
        '草',
        '笑笑',
        '8888',
        '８８８',
        '拍手',
        '手',
        'ちぱ',
        'パチパチ',
        'ﾊﾟﾁﾊﾟﾁ',
        'OK',
        'Good!',
        'おはよう！',
        'こんばんは〜',
        'エモい',
        '初見です',
        'おはようございます！！',
        '  こんにちは  ',
    ];
    for (const comment of trivial) {
        assert.equal(isTrivialSafeComment(comment), true, JSON.stringify(comment));
    }
});

test('isTrivialSafeComment rejects everything else', () => {
    const notTrivial = [
        '１２３',
        '❤️',
        '1️⃣',
        '👨\u200D👩',
        '草生える',
        'hello world',
        'おはよう配信',
        'おはようございます今日も',
        '\u0085',
        'wwwあ',
        '死ね',
    ];
    for (const comment of notTrivial) {
        assert.equal(isTrivialSafeComment(comment), false, JSON.stringify(comment));
    }
});

test('every greeting and short reaction is trivial on its own and only on its own', () => {
    const reactions = [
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
    ];
    for (const reaction of reactions) {
        assert.equal(isTrivialSafeComment(reaction), true, reaction);
        assert.equal(isTrivialSafeComment(reaction + 'ですか'), false, reaction + 'ですか');
    }
});

test('SAFE_COMPOUND_EXCEPTIONS lists the harmless compounds and cannot be changed', () => {
    assert.deepEqual(SAFE_COMPOUND_EXCEPTIONS, {
        しね: ['しねま', 'しねらま', 'しねふぃる'],
        りすか: ['かりすか'],
    });
    assert.throws(() => {
        SAFE_COMPOUND_EXCEPTIONS['しね'].push('しねし');
    }, TypeError);
    assert.equal(Object.isFrozen(SAFE_COMPOUND_EXCEPTIONS), true);
});
