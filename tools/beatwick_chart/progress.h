// A progress bar on standard error for the long steps of a song's work,
// shown only on a terminal and only for songs longer than a few seconds.
#pragma once

class Progress {
 public:
  // total: the amount of work in any unit; songSeconds decides whether to show.
  Progress(const char* what, double total, double songSeconds);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(double done);

 private:
  const char* what_;
  double total_;
  bool shown_;
  int lastPercent_ = -1;
};
