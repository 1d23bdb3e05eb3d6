// Every text the program shows from its code, in GBK, with its Chinese beside
// it. (The forms' captions are in their .ui files.) Kept in one place so that
// a text is found, checked and changed once.
#pragma once

namespace qimubox {

// Message boxes.
inline constexpr char kDefaultMessageTitle[] = "\xD0\xC5\xCF\xA2\xA3\xBA";  // 信息：, the title unless one is given

// Main window.
inline constexpr char kRefreshText[] = "\xCB\xA2\xD0\xC2";  // 刷新
inline constexpr char kHintTitle[] = "\xCC\xE1\xCA\xBE";    // 提示: refusals and empty results
inline constexpr char kFirstPageText[] = "\xD5\xE2\xCA\xC7\xB5\xDA\xD2\xBB\xD2\xB3";  // 这是第一页
inline constexpr char kLastPageText[] =
    "\xD2\xD1\xBE\xAD\xCA\xC7\xD7\xEE\xBA\xF3\xD2\xBB\xD2\xB3\xC1\xCB";  // 已经是最后一页了
inline constexpr char kSearchTextMissing[] =
    "\xC7\xEB\xCA\xE4\xC8\xEB\xD0\xE8\xD2\xAA\xCB\xD1\xCB\xF7\xB5\xC4\xC4\xDA\xC8\xDD";  // 请输入需要搜索的内容
inline constexpr char kSearchResultsCut[] =
    "\xD6\xBB\xCF\xD4\xCA\xBE\xD7\xEE\xD0\xC2\xB5\xC4\x31\x30\x30\x30\xCC\xF5\xBD\xE1\xB9\xFB\xA3\xAC\xC7\xEB\xCA\xE4"
    "\xC8\xEB\xB8\xFC\xD7\xBC\xC8\xB7\xB5\xC4\xC3\xFB\xB3\xC6";  // 只显示最新的1000条结果，请输入更准确的名称
inline constexpr char kNothingFound[] =
    "\xD4\xDD\xCA\xB1\xC3\xBB\xD3\xD0\xCF\xE0\xB9\xD8\xCA\xFD\xBE\xDD";  // 暂时没有相关数据
inline constexpr char kUpToDate[] =
    "\xB5\xB1\xC7\xB0\xCE\xAA\xD7\xEE\xD0\xC2\xB0\xE6\xB1\xBE\xCE\xDE\xD0\xE8\xB8\xFC\xD0\xC2";  // 当前为最新版本无需更新
inline constexpr char kUpdateQuestion[] =
    "\xB5\xB1\xC7\xB0\xD2\xD1\xD3\xD0\xD0\xC2\xB0\xE6\xB1\xBE\xCA\xC7\xB7\xF1\xB8\xFC\xD0\xC2";  // 当前已有新版本是否更新

// Start-up.
inline constexpr char kConnectFailed[] =  // " 数据库链接失败，请检查网络", the leading blank included
    " \xCA\xFD\xBE\xDD\xBF\xE2\xC1\xB4\xBD\xD3\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xCD\xF8\xC2\xE7";

// Updater: its messages.
inline constexpr char kDownloadNotStarted[] =
    "\xCE\xB4\xD6\xAA\xD4\xAD\xD2\xF2\xA3\xAC\xCE\xDE\xB7\xA8\xCF\xC2\xD4\xD8";  // 未知原因，无法下载
inline constexpr char kDownloadNotStopped[] =
    "\xCE\xDE\xB7\xA8\xCD\xA3\xD6\xB9\xA3\xAC\xCE\xB4\xD6\xAA\xD4\xAD\xD2\xF2";  // 无法停止，未知原因
inline constexpr char kFileExistsText[] =  // 文件已存在,无法下载\r\n文件名：
    "\xCE\xC4\xBC\xFE\xD2\xD1\xB4\xE6\xD4\xDA,\xCE\xDE\xB7\xA8\xCF\xC2\xD4\xD8\r\n\xCE\xC4\xBC\xFE\xC3\xFB\xA3\xBA";
inline constexpr char kCompleteText[] = "\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";                            // 下载完成
inline constexpr char kFailedText[] = "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC";                              // 下载失败
inline constexpr char kReadFailedText[] = "\xB6\xC1\xCD\xF8\xD2\xB3\xCE\xC4\xBC\xFE\xB3\xF6\xB4\xED";  // 读网页文件出错
inline constexpr char kInternetFailedText[] = "Internet\xC1\xAC\xBD\xD3\xB4\xED\xCE\xF3";  // Internet连接错误
inline constexpr char kUrlFailedText[] =
    "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA"
    "URL";  // 不能打开URL
inline constexpr char kLocalFileFailedText[] =
    "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xB1\xBE\xB5\xD8\xCE\xC4\xBC\xFE";  // 不能打开本地文件

// Updater: the progress labels' captions.
inline constexpr char kTotalSizeCaption[] = "\xD7\xDC\xB4\xF3\xD0\xA1\xA3\xBA";              // 总大小：
inline constexpr char kDownloadedCaption[] = "\xD2\xD1\xCF\xC2\xD4\xD8\xA3\xBA";             // 已下载：
inline constexpr char kElapsedCaption[] = "\xD3\xC3\xCA\xB1\xA3\xBA";                        // 用时：
inline constexpr char kPercentCaption[] = "\xCF\xC2\xD4\xD8\xBD\xF8\xB6\xC8\xA3\xBA";        // 下载进度：
inline constexpr char kRemainingSizeCaption[] = "\xCA\xA3\xD3\xE0\xB4\xF3\xD0\xA1\xA3\xBA";  // 剩余大小：
inline constexpr char kSpeedCaption[] = "\xCB\xD9\xB6\xC8\xA3\xBA";                          // 速度：
inline constexpr char kRemainingTimeCaption[] = "\xCA\xA3\xD3\xE0\xCA\xB1\xBC\xE4\xA3\xBA";  // 剩余时间：
inline constexpr char kSecondsUnit[] = "\xC3\xEB";                                           // 秒

}  // namespace qimubox
