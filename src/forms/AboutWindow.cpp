/*
 * Builds the About window: a fixed-height top band with the program icon, the version and a
 * notice, and below it a read-only text area that fills the rest with the help text. The
 * constructor places the top band's children by fixed geometry and stacks the two bands
 * vertically. It then calls setUp(), which writes the version into the label and puts it, followed
 * by an empty line, in front of the help text already loaded.
 */
#include "forms/AboutWindow.h"

#include "forms/WindowHelpers.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace velumo {

namespace {

// The raw literal's bytes are read as UTF-8 when they are loaded into the text area, so the
// Japanese text shows correctly only while this file is saved as UTF-8.
const char* const kHelpText = R"(【ソフトの概要】
動画・音声ファイルを再生する小さなプレーヤーです。再生には libmpv を使っています。
プレイリストは終了時に保存され、次回の起動時には最後の項目から再生を始めます。
画面に表示中の映像を、原寸大・縮小・連続・チャプターの4通りの方法でJPEGファイルに保存できます。

【取り扱い種別】
mp4、mkv、avi、wmv、mov、webm、mp3、wav、flac など、libmpv が再生できる動画・音声ファイルを扱います。
インターネットラジオのプレイリスト(m3u8)も再生できます。プレイリストの項目はファイルのパスです。

【動作環境】
Linux のデスクトップ(X11、または Wayland 上の XWayland)で動きます。Qt 6 と libmpv が必要です。
日本語の表示には日本語フォント(IPAゴシックなど)が必要です。

【インストール・アンインストール方法】
プログラムファイル(velumo)を任意のフォルダに置いて起動します。
設定ファイル(velumo.ini)とプレイリスト(listdata.txt)はプログラムと同じフォルダに作られます。そのフォルダに書き込めない場合は ~/.config/velumo ($XDG_CONFIG_HOME/velumo)に作られます。
アンインストールは、プログラムファイルとこれらのファイルを削除するだけです。
//////////////////////////////////////////////////////////////
【主な機能】
ファイルの再生、保存されるプレイリスト、リストのホバープレビュー、シークバーのプレビュー(サブフォーム)、音量ダイヤルと左右のレベルメーター、プレイステップ、スナップショット、連続スナップショット、チャプターパネル。

【再生ファイルの選択】
Openボタンの左クリックでファイルを選択、右クリックでフォルダを選択します(サブフォルダを含むすべてのファイルをリストに追加し、最後のファイルを再生します)。
ファイルやフォルダをウインドウにドロップしても追加できます。コマンドラインで指定したファイルも追加して再生します。

【ファイルリスト】
左クリックで項目を再生、Shift+左クリックでファイル名も表示、右クリックで項目をリストから外し、中クリックでリストをクリアします。
Up/Downボタンで選択項目を上下に移動、Nowボタンで再生中の項目をハイライトします。
ファイルの最後まで再生すると次の項目を再生し、最後の項目の次は最初の項目に戻ります。見つからない項目は飛ばします。
リストの項目にマウスを乗せると、右下の小さな画面でその項目を音なしでプレビューします。

【再生位置の変更】
シークバーのドラッグ、位置バーのクリック、ホイールで再生位置を変更できます。
→/←キーで10秒進む/戻る(Shift:30秒、Ctrl:60秒、Alt:5秒)、PageDown/PageUpキーで1秒進む/戻ります。
ホイールは奥へ回すと戻り、手前へ回すと進みます(Shift:30秒、Ctrl:60秒、Alt:5秒)。
Snapボタンの下の数値(プレイステップ、0~600秒)を設定すると、0.5秒ごとにその秒数ずつ先へ進みます。0で止まります。

【サブフォーム】
Viewボタンでサブフォームを開くと、位置バーの上のマウス位置の映像をプレビューできます。

【音量調整】
ダイヤルのドラッグまたはホイールで音量を調整します(ホイール:10、Shift:30、Ctrl:60、Alt:5)。
右のバーは既定の出力デバイスの左右のレベルです(PulseAudio または PipeWire)。

【再生/停止】
Ply/Stpボタンまたはスペースキーで再生と停止を切り替えます。中クリックでファイルの情報(パス、映像の大きさ、長さ)を表示します。

【フォームの最小化】
Escキーでウインドウを最小化します。

【保存と再開】
ウインドウの位置と大きさ、音量、プレイステップ、縮小スナップショットの大きさを設定ファイルに、プレイリストを listdata.txt に、ウインドウを閉じるときに保存します。

【スナップショット】
Snapボタンの左クリックで原寸大、右クリックで縮小スナップショットを保存します。中クリックで縮小スナップショットの大きさ(既定 500×320)を設定します。
画像は再生中のファイルと同じフォルダの _GENSUN(原寸大)、_SNAP(縮小)フォルダに「ファイル名_時-分-秒.jpg」で保存されます。

【チャプター】
Chaptボタンの左クリックで、現在位置から最後まで一定の間隔で連続スナップショットを _RENZOK フォルダに保存します。
右クリックで、ファイル全体を20分割したチャプターパネルを作ります。サムネイルをクリックするとその場面へ移動します。パネルは _CHAP フォルダに画像として保存でき、クリップボードにもコピーされます。
連続スナップショットとチャプター作成の途中は Esc キーで中断できます。

【mp4について】
ファイル選択ダイアログの種類に「mp4 Files」があり、mp4ファイルだけを表示できます。

【不具合】
連続スナップショットとチャプター作成の間は、他の操作を受け付けません。
再生できないファイルはメッセージを出さずに飛ばします。

【他のアプリとの干渉】
同時に起動できるプレーヤーは1つだけです。ファイルを指定せずに起動すると動作中のプレーヤーが前面に出ます。ファイルを指定して起動すると、動作中のプレーヤーは設定を保存して終了し、新しいプレーヤーがそのファイルを再生します。
他のメディアプレーヤーと同時に使うことはできます。
//////////////////////////////////////////////////////////////
V1.0 2019/04/01 初版(再生とプレイリスト)
V2.0 2019/10/12 プレイリストの保存と再開
V3.0 2020/05/20 原寸大・縮小スナップショット
V4.0 2021/02/14 連続スナップショット
V5.0 2022/01/30 チャプターパネル
V6.0 2023/06/18 音量ダイヤルとレベルメーター
V6.1 2023/09/02 リストのホバープレビュー
V6.2 2024/01/21 サブフォーム(シークバーのプレビュー)
V6.3 2024/05/06 プレイステップ、不具合修正)";

} // namespace

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent) {
    setUpToolWindow(this, QStringLiteral("Form3"), QStringLiteral("About Velumo"), QSize(700, 678));
    // Qt::Tool makes this a tool window rather than a plain top-level window, whatever the helper
    // above has set.
    setWindowFlag(Qt::Tool, true);

    auto* layout = new QVBoxLayout(this);
    // With no margins and no spacing, the two bands touch each other and the window's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    // Only the top band has a fixed height of 60 pixels, so the lower band with the help text
    // takes every change of the window's height.
    panel1->setFixedHeight(60);
    auto* image = new QLabel(panel1);
    image->setObjectName(QStringLiteral("ImageViewer1"));
    image->setGeometry(4, 4, 49, 49);
    image->setAlignment(Qt::AlignCenter);
    // The icon is scaled into 38 x 38 with its proportions kept and centred in the 49 x 49 label,
    // which leaves a margin around it.
    image->setPixmap(programIcon().scaled(38, 38, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    versionLabel = new QLabel(panel1);
    versionLabel->setObjectName(QStringLiteral("lblExeVasion"));
    versionLabel->setGeometry(65, 4, 184, 23);
    QFont big = versionLabel->font();
    big.setPixelSize(20);
    versionLabel->setFont(big);
    auto* notice = new QLabel(QStringLiteral("(C) Velumo developers"), panel1);
    notice->setObjectName(QStringLiteral("Label2"));
    notice->setGeometry(65, 33, 153, 17);
    // The notice gets its own Arial font at 14 pixels instead of the window font that the version
    // label enlarges.
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(14);
    notice->setFont(small);
    layout->addWidget(panel1);

    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto* panel2Layout = new QVBoxLayout(panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    helpText = new QPlainTextEdit(panel2);
    helpText->setObjectName(QStringLiteral("Memo1"));
    // Read-only, so the help can be scrolled, selected and copied but not edited.
    helpText->setReadOnly(true);
    QFont memoFont = helpText->font();
    memoFont.setPixelSize(16);
    helpText->setFont(memoFont);
    // The version is not in the text yet; setUp() prepends it, so the help text must be loaded
    // before that call.
    helpText->setPlainText(QString::fromUtf8(kHelpText));
    panel2Layout->addWidget(helpText);
    layout->addWidget(panel2);

    setUp();
}

void AboutWindow::setUp() {
    const QString version = programVersionText();
    versionLabel->setText(version);
    // The help text is read back from the area itself, so the result is the version, an empty line
    // and then the text the constructor loaded.
    helpText->setPlainText(version + QStringLiteral("\n\n") + helpText->toPlainText());
}

} // namespace velumo
